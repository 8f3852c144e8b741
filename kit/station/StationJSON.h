#pragma once

// The directory's JSON form of a station, read tolerantly and written back in the same form.
// Brings in nlohmann::json and simdjson: include it only where stations are read or written.

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/KitJSON.h"
#include "kit/station/Station.h"

namespace tolvane {

// The keys of a station object, in the order a station is written.
enum class Station::Keys {
    stationuuid,
    name,
    url,
    url_resolved,
    homepage,
    favicon,
    tags,
    country,
    countrycode,
    state,
    language,
    codec,
    bitrate,
    hls,
    lastcheckok,
    votes,
    clickcount,
    clicktrend,
    geo_lat,
    geo_long,
    lastchangetime_iso8601,
};

// Reads one station object and turns any failure of that read into no station.
struct Station::Lenient {
    std::optional<Station> station;

    static Lenient decode(simdjson::ondemand::value value);
};

namespace StationJSON {

// The JSON text of each key.
std::string_view keyText(Station::Keys key);

// Reads one station object. Throws KitJSON::DecodingError when the value is not an object, when
// "stationuuid" is missing, empty or not text ("no stationuuid"), or when the bytes under the value
// are not JSON; any other unreadable value takes its default.
Station decode(simdjson::ondemand::value value);

// No bound on the number of elements of a list.
inline constexpr size_t unbounded = std::numeric_limits<size_t>::max();

// Every element of `array` read with decode: the first element that is no station fails the whole,
// and so does an array of more than `maxElements` elements, before any station is read.
std::vector<Station> decodeAll(simdjson::ondemand::array array, size_t maxElements = unbounded);

// The station object with all keys but the coordinates and the date, which are written only when
// present. Throws KitJSON::EncodingError for a coordinate that is not finite.
nlohmann::json encode(const Station& station, const KitJSON::Encoder& encoder);

}  // namespace StationJSON

// The stations of a JSON array of station objects, in array order, leaving out every element that
// is not a station. Throws KitJSON::DecodingError when the bytes are not JSON or not an array, and
// (dataCorrupted) when the array has more than `maxElements` elements, before any station is read.
std::vector<Station> decodeStations(std::string_view bytes, size_t maxElements = StationJSON::unbounded);
// The same without copying bytes that already have simdjson's padding behind them: a text whose
// spare capacity holds the padding (KitJSON::readFile reads files so), or a padded view.
std::vector<Station> decodeStations(simdjson::padded_string_view bytes,
                                    size_t maxElements = StationJSON::unbounded);
template <class Text>
requires std::same_as<Text, std::string>  // not chosen for literals, which go through string_view
    std::vector<Station> decodeStations(const Text& bytes, size_t maxElements = StationJSON::unbounded) {
    if (bytes.capacity() - bytes.size() >= simdjson::SIMDJSON_PADDING)
        return decodeStations(KitJSON::padded(bytes), maxElements);
    return decodeStations(std::string_view(bytes), maxElements);
}

}  // namespace tolvane
