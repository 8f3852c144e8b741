/*
 * Converts station objects in JSON to Station values and back. readStation does the reading for
 * single values and whole lists: it tolerates wrongly typed fields and reports failure as an error
 * code. Its callers decide what a failure means: an empty result, an exception, or, in a list,
 * skipping the station unless the bytes are not JSON. simdjson reads on demand from the caller's
 * buffer, so parser and bytes must outlive the values being read, while the finished Station owns
 * its text. Writing uses the same keys and turns lists into comma-separated text.
 */
#include "StationJSON.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

#include "ISODate.h"
#include "Text.h"

namespace tolvane {

namespace {

using simdjson::error_code;
using simdjson::ondemand::json_type;
using simdjson::ondemand::number_type;
using simdjson::ondemand::value;
using KitJSON::DecodingError;

// Marks a station object without identifier; simdjson itself never reports it here, as nothing
// looks keys up.
constexpr error_code noStationID = simdjson::NO_SUCH_FIELD;

// Failures that concern one value and leave the rest of the document readable. Any other failure
// means the bytes are not JSON.
bool isValueError(error_code error) {
    return error == simdjson::INCORRECT_TYPE || error == simdjson::NUMBER_ERROR ||
           error == simdjson::NUMBER_OUT_OF_RANGE || error == noStationID;
}

// A text value; another type reads as empty text.
error_code readText(value v, std::string& out) {
    std::string_view text;
    const error_code error = v.get_string().get(text);
    if (error == simdjson::SUCCESS) {
        out.assign(text);
        return error;
    }
    // A wrong type counts as success, so "name": 5 gives an empty name and the station survives;
    // other errors, such as a bad escape, are passed on.
    out.clear();
    return error == simdjson::INCORRECT_TYPE ? simdjson::SUCCESS : error;
}

// Text made of an optional sign and decimal digits only, within 64 bits.
std::optional<int64_t> integerText(std::string_view text) {
    // std::from_chars does not accept a leading plus, so it is removed here. A minus is then no
    // longer allowed, which makes "+-5" fail the digit test.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    const size_t firstDigit = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    // Refuses empty text and a sign on its own.
    if (text.size() == firstDigit) return std::nullopt;
    for (size_t i = firstDigit; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int64_t result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Digits alone can still be too many: "9223372036854775808" is one above the largest value and
    // gives nothing.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return result;
}

// A locale of its own keeps the decimal point a point, whatever locale the process has set. It is
// created once and kept for the life of the process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A JSON number that simdjson does not convert (1e400, 1e-400, thirty digits), read as the C
// library reads it: overflow gives an infinity, underflow zero.
double rawNumber(value v) {
    std::string_view token = v.raw_json_token();
    // The raw token can include the white space that follows the number in the document.
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    // strtod_l needs a terminating null, which a view into the middle of the document does not
    // have.
    const std::string terminated(token);
    return strtod_l(terminated.c_str(), nullptr, cLocale());
}

// The integer part of a number, or 0 outside the 64-bit range (2^63 is exact as a double; NaN and
// the infinities fail both tests).
int64_t truncated(double number) {
    // Rounds towards zero: 128.9 becomes 128 and -3.7 becomes -3.
    const double whole = std::trunc(number);
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) return static_cast<int64_t>(whole);
    return 0;
}

// Integers come as numbers, as decimal text or as booleans; anything else reads as 0.
error_code readLenientInteger(value v, int64_t& out) {
    out = 0;
    json_type type;
    if (const error_code error = v.type().get(type)) return error;
    switch (type) {
        case json_type::number: {
            simdjson::ondemand::number number;
            // A failure here does not end the reading: the raw text is tried below, where 1e400
            // becomes infinity and then 0.
            if (v.get_number().get(number) == simdjson::SUCCESS) {
                switch (number.get_number_type()) {
                    case number_type::signed_integer:
                        out = number.get_int64();
                        return simdjson::SUCCESS;
                    case number_type::unsigned_integer:
                        return simdjson::SUCCESS;  // above the signed range
                    case number_type::floating_point_number:
                        out = truncated(number.get_double());
                        return simdjson::SUCCESS;
                }
            }
            out = truncated(rawNumber(v));
            return simdjson::SUCCESS;
        }
        case json_type::string: {
            std::string_view text;
            if (const error_code error = v.get_string().get(text)) return error;
            // Text has to be an integer as a whole: "128" gives 128, while "128 kbps" and "1.5"
            // give 0.
            out = integerText(text).value_or(0);
            return simdjson::SUCCESS;
        }
        case json_type::boolean: {
            bool flag = false;
            if (v.get_bool().get(flag) == simdjson::SUCCESS) out = flag ? 1 : 0;
            return simdjson::SUCCESS;
        }
        // Null, arrays and objects keep the 0 set at the start; simdjson skips their unread
        // content when the caller moves on to the next field.
        default:
            return simdjson::SUCCESS;
    }
}

// Text read as the C library reads a floating-point number in the C locale, but only when it
// starts with no white space and is read to its end.
std::optional<double> numberText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The C library would silently skip leading white space, so it has to be refused before the
    // call.
    switch (text.front()) {
        case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
            return std::nullopt;
        default:
            break;
    }
    const std::string terminated(text);
    char* end = nullptr;
    const double result = strtod_l(terminated.c_str(), &end, cLocale());
    // Compares where reading stopped with the end of the text: "12.5" passes, "12.5N" and "12,5"
    // do not. Text with a null character inside fails as well, since reading stops there.
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return result;
}

// Numbers come as numbers or as text; anything else is no number.
error_code readLenientNumber(value v, std::optional<double>& out) {
    out.reset();
    json_type type;
    if (const error_code error = v.type().get(type)) return error;
    if (type == json_type::number) {
        double number = 0;
        // The raw text is read just when simdjson refuses the number, so an underflow such as
        // 1e-400 still gives zero.
        out = v.get_double().get(number) == simdjson::SUCCESS ? number : rawNumber(v);
    } else if (type == json_type::string) {
        std::string_view text;
        if (const error_code error = v.get_string().get(text)) return error;
        out = numberText(text);
    }
    return simdjson::SUCCESS;
}

// The non-empty pieces between commas.
std::vector<std::string> commaList(std::string_view text) {
    // "rock,,pop," gives "rock" and "pop". Spaces are kept, so "rock, pop" yields " pop" as its
    // second piece.
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        // Without a further comma the position is npos, and substr then takes all that remains.
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return pieces;
}

// Languages are trimmed, unlike tags. The second test for emptiness is needed because a piece made
// of spaces passes commaList: " german , ,english" gives "german" and "english".
std::vector<std::string> languageList(std::string_view text) {
    std::vector<std::string> languages;
    for (const std::string& piece : commaList(text)) {
        std::string trimmed = text::trimWhitespace(piece);
        if (!trimmed.empty()) languages.push_back(std::move(trimmed));
    }
    return languages;
}

// Both values must be present and in range. The pair 0, 0 counts as no position, though a single
// zero is fine. NaN and the infinities, which numberText can produce from text, fail the range
// tests.
bool isCoordinate(const std::optional<double>& latitude, const std::optional<double>& longitude) {
    return latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180 &&
           !(*latitude == 0 && *longitude == 0);
}

// Reads one station object into `out`. Fails with INCORRECT_TYPE for a value that is not an object,
// with noStationID, or with the error that shows the bytes are not JSON.
error_code readStation(value v, Station& out) {
    simdjson::ondemand::object object;
    if (const error_code error = v.get_object().get(object)) return error;

    // Fields are gathered in locals and `out` is assigned at the very end, so a failed read leaves
    // it untouched.
    std::string id, name, url, urlResolved, homepage, favicon, tags, country, countryCode, state, language, codec;
    std::string lastChange;
    int64_t bitrate = 0, hls = 0, lastCheckOK = 0, votes = 0, clickCount = 0, clickTrend = 0;
    std::optional<double> latitude, longitude;

    // Fields are taken in document order, so the keys may come in any order; if one is repeated,
    // its last value wins, as each reader overwrites the earlier result.
    for (auto result : object) {
        simdjson::ondemand::field field;
        if (const error_code error = std::move(result).get(field)) return error;
        std::string_view key;
        // The key is compared with its escapes resolved, so an escaped spelling of a known key is
        // recognised too.
        if (const error_code error = field.unescaped_key().get(key)) return error;
        const value fieldValue = field.value();
        error_code error = simdjson::SUCCESS;
        // Choosing by length first spares most comparisons. A new key must go under its exact
        // length or it will never match: "geo_lat" has 7 characters, "geo_long" 8.
        switch (key.size()) {
            case 3:
                if (key == "url") error = readText(fieldValue, url);
                else if (key == "hls") error = readLenientInteger(fieldValue, hls);
                break;
            case 4:
                if (key == "name") error = readText(fieldValue, name);
                else if (key == "tags") error = readText(fieldValue, tags);
                break;
            case 5:
                if (key == "state") error = readText(fieldValue, state);
                else if (key == "codec") error = readText(fieldValue, codec);
                else if (key == "votes") error = readLenientInteger(fieldValue, votes);
                break;
            case 7:
                if (key == "country") error = readText(fieldValue, country);
                else if (key == "favicon") error = readText(fieldValue, favicon);
                else if (key == "bitrate") error = readLenientInteger(fieldValue, bitrate);
                else if (key == "geo_lat") error = readLenientNumber(fieldValue, latitude);
                break;
            case 8:
                if (key == "homepage") error = readText(fieldValue, homepage);
                else if (key == "language") error = readText(fieldValue, language);
                else if (key == "geo_long") error = readLenientNumber(fieldValue, longitude);
                break;
            case 10:
                if (key == "clickcount") error = readLenientInteger(fieldValue, clickCount);
                else if (key == "clicktrend") error = readLenientInteger(fieldValue, clickTrend);
                break;
            case 11:
                if (key == "stationuuid") error = readText(fieldValue, id);
                else if (key == "countrycode") error = readText(fieldValue, countryCode);
                else if (key == "lastcheckok") error = readLenientInteger(fieldValue, lastCheckOK);
                break;
            case 12:
                if (key == "url_resolved") error = readText(fieldValue, urlResolved);
                break;
            case 22:
                if (key == "lastchangetime_iso8601") error = readText(fieldValue, lastChange);
                break;
            // Unknown keys are passed over without an error.
            default:
                break;
        }
        // The readers have already turned mere type mismatches into defaults, so an error that
        // arrives here ends the station.
        if (error) return error;
    }

    // Tested after the loop because the identifier may be the last field. A missing one, an empty
    // one and one that is not text all end here.
    if (id.empty()) return noStationID;
    // An unusable pair is dropped as a whole, so a station read here has both coordinates or
    // neither.
    if (!isCoordinate(latitude, longitude)) {
        latitude.reset();
        longitude.reset();
    }
    // A bitrate below 1 becomes 0, and for the two flags each non-zero number means true, so
    // "hls": 2 is read as true. An empty change time is not parsed at all.
    out = Station(std::move(id), text::trimWhitespaceAndLineBreaks(name), std::move(url), std::move(urlResolved),
                  std::move(homepage), std::move(favicon), commaList(tags), std::move(country),
                  std::move(countryCode), std::move(state), languageList(language), std::move(codec),
                  bitrate < 1 ? 0 : bitrate, hls != 0, lastCheckOK != 0, votes, clickCount, clickTrend, latitude,
                  longitude, lastChange.empty() ? std::nullopt : ISODate::parse(lastChange));
    return simdjson::SUCCESS;
}

// The missing identifier is handled first, since errorFor would report its code as invalid JSON.
DecodingError stationError(error_code error) {
    if (error == noStationID)
        return DecodingError(DecodingError::Kind::dataCorrupted, "stationuuid", "no stationuuid");
    return KitJSON::errorFor(error, {});
}

// The counterpart of commaList: "rock" and "pop" become "rock,pop". Reading that back restores the
// list as long as no piece is empty or contains a comma.
std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += ',';
        out += pieces[i];
    }
    return out;
}

}  // namespace

// Drops the reason for a failure and returns an empty result, so the caller can go on with its
// other values.
Station::Lenient Station::Lenient::decode(simdjson::ondemand::value value) {
    Station station;
    if (readStation(value, station) != simdjson::SUCCESS) return {};
    return {std::move(station)};
}

namespace StationJSON {

// The enumerator's value is the index, so the texts must stand in the order in which Station::Keys
// declares its members.
std::string_view keyText(Station::Keys key) {
    static constexpr std::array<std::string_view, 21> texts = {
        "stationuuid", "name",    "url",      "url_resolved", "homepage",   "favicon",    "tags",
        "country",     "countrycode", "state", "language",     "codec",      "bitrate",    "hls",
        "lastcheckok", "votes",   "clickcount", "clicktrend",  "geo_lat",    "geo_long",   "lastchangetime_iso8601",
    };
    return texts[static_cast<size_t>(key)];
}

// The strict form: the first failure is thrown as a DecodingError.
Station decode(simdjson::ondemand::value value) {
    Station station;
    if (const error_code error = readStation(value, station)) throw stationError(error);
    return station;
}

// Flags are written as 1 and 0, a form that readLenientInteger reads back.
nlohmann::json encode(const Station& s, const KitJSON::Encoder& encoder) {
    nlohmann::json object = {
        {"stationuuid", s.id},
        {"name", s.name},
        {"url", s.url},
        {"url_resolved", s.urlResolved},
        {"homepage", s.homepage},
        {"favicon", s.favicon},
        {"tags", joined(s.tags)},
        {"country", s.country},
        {"countrycode", s.countryCode},
        {"state", s.state},
        {"language", joined(s.languages)},
        {"codec", s.codec},
        {"bitrate", s.bitrate},
        {"hls", s.hls ? 1 : 0},
        {"lastcheckok", s.lastCheckOK ? 1 : 0},
        {"votes", s.votes},
        {"clickcount", s.clickCount},
        {"clicktrend", s.clickTrend},
    };
    // A missing coordinate leaves its key out of the object instead of writing null.
    for (const auto& [key, coordinate] : {std::pair{"geo_lat", s.latitude}, std::pair{"geo_long", s.longitude}}) {
        if (!coordinate) continue;
        // JSON has no notation for NaN or infinity and nlohmann::json would write null for them,
        // so they are refused here.
        if (!std::isfinite(*coordinate))
            throw KitJSON::EncodingError(std::string("Unable to encode ") + std::to_string(*coordinate) + " for " + key);
        object[key] = *coordinate;
    }
    if (s.lastChange) object["lastchangetime_iso8601"] = encoder.date(*s.lastChange);
    return object;
}

}  // namespace StationJSON

std::vector<Station> decodeStations(std::string_view bytes) {
    // The document refers to this copy and to the parser; both are declared before it and so
    // outlive it.
    const simdjson::padded_string padded(bytes);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (const error_code error = parser.iterate(padded).get(document)) throw KitJSON::errorFor(error, {});
    simdjson::ondemand::array array;
    // A document whose top level is not an array fails as a whole, with a type mismatch.
    if (const error_code error = document.get_array().get(array)) throw KitJSON::errorFor(error, {});

    std::vector<Station> stations;
    for (auto element : array) {
        value v;
        // An error at this point concerns the array itself and not one station, so the whole list
        // fails.
        if (const error_code error = std::move(element).get(v)) throw KitJSON::errorFor(error, {});
        Station station;
        const error_code error = readStation(v, station);
        // Stations that merely have a bad value are left out: a list of a good station, the number
        // 5, an object without identifier and another good station gives two. A syntax error
        // throws and discards the stations read so far.
        if (error == simdjson::SUCCESS) stations.push_back(std::move(station));
        else if (!isValueError(error)) throw KitJSON::errorFor(error, {});
    }
    // Refuses text after the closing bracket, which the loop itself would not notice.
    KitJSON::requireEnd(document);
    return stations;
}

}  // namespace tolvane
