/*
 * Keeps the station catalog in a JSON cache file, with an optional snapshot to fall back on.
 * Loading tries the cache first, and a read error, a decoding error or an empty station list all
 * lead on to the snapshot. The cache is decoded strictly as an object with date, source and
 * stations, whereas the snapshot goes through decodeStations and gets its date and source here.
 * Saving writes the same object that loading the cache expects, so encodeCatalog and decodeCatalog
 * have to change together.
 */
#include "CatalogStore.h"

#include "Files.h"
#include "ISODate.h"
#include "KitJSON.h"
#include "StationJSON.h"

namespace tolvane {

namespace {

using KitJSON::DecodingError;

// The cache file: {"fetched": date, "source": raw value, "stations": [station objects]}, all three
// required, every station strict.
Catalog decodeCatalog(std::string_view bytes) {
    // Has to outlive the document: simdjson's on-demand values are parsed lazily from the parser's
    // buffers and the input bytes.
    KitJSON::Decoder decoder = KitJSON::makeDecoder();
    simdjson::ondemand::document document = decoder.iterate(bytes);
    simdjson::ondemand::object object;
    if (const auto error = document.get_object().get(object)) throw KitJSON::errorFor(error, {});

    std::optional<Date> fetched;
    std::optional<Catalog::Source> source;
    std::optional<std::vector<Station>> stations;
    // Fields may come in any order and unknown keys are passed over. If a key is repeated, the
    // last one wins.
    for (auto result : object) {
        simdjson::ondemand::field field;
        if (const auto error = std::move(result).get(field)) throw KitJSON::errorFor(error, {});
        std::string_view key;
        if (const auto error = field.unescaped_key().get(key)) throw KitJSON::errorFor(error, {});
        if (key == "fetched") {
            fetched = decoder.date(field.value(), "fetched");
        } else if (key == "source") {
            std::string_view raw;
            if (const auto error = field.value().get_string().get(raw)) throw KitJSON::errorFor(error, "source");
            source = Catalog::sourceFromRawValue(raw);
            if (!source)
                throw DecodingError(DecodingError::Kind::dataCorrupted, "source",
                                    "Cannot initialize Source from invalid String value " + std::string(raw));
        } else if (key == "stations") {
            simdjson::ondemand::array array;
            if (const auto error = field.value().get_array().get(array)) throw KitJSON::errorFor(error, "stations");
            stations.emplace();
            for (auto element : array) {
                simdjson::ondemand::value value;
                if (const auto error = std::move(element).get(value)) throw KitJSON::errorFor(error, "stations");
                stations->push_back(StationJSON::decode(value));
            }
        }
    }
    // Has to follow the loop, since an on-demand document is read forwards only.
    KitJSON::requireEnd(document);
    // An object without "stations" throws keyNotFound here, but an empty array counts as present
    // and is turned down later by load. Past this loop the three dereferences below are valid.
    for (const auto& [present, key] : {std::pair{fetched.has_value(), "fetched"},
                                       std::pair{source.has_value(), "source"},
                                       std::pair{stations.has_value(), "stations"}})
        if (!present)
            throw DecodingError(DecodingError::Kind::keyNotFound, key, std::string("No value for key ") + key);
    return Catalog(std::move(*stations), *fetched, *source);
}

std::string encodeCatalog(const Catalog& catalog) {
    const KitJSON::Encoder encoder = KitJSON::makeEncoder();
    nlohmann::json stations = nlohmann::json::array();
    // nlohmann::json has no reserve of its own, so the underlying array is reserved to avoid
    // regrowing it for thousands of stations.
    stations.get_ref<nlohmann::json::array_t&>().reserve(catalog.stations.size());
    for (const Station& station : catalog.stations) stations.push_back(StationJSON::encode(station, encoder));
    nlohmann::json object = {
        {"fetched", encoder.date(catalog.fetched)},
        {"source", Catalog::rawValue(catalog.source)},
        {"stations", std::move(stations)},
    };
    return encoder.encode(object);
}

}  // namespace

std::optional<Catalog> CatalogStore::load() const {
    std::string bytes;
    // A false error code means the file was read. A missing cache is no error to the caller; it
    // just leads to the snapshot.
    if (!files::readFile(cacheURL, bytes)) {
        try {
            Catalog catalog = decodeCatalog(bytes);
            if (!catalog.stations.empty()) return catalog;
        } catch (const DecodingError&) {
            // An unreadable cache is replaced by the snapshot.
        }
    }
    return loadSnapshot();
}

std::optional<Catalog> CatalogStore::loadSnapshot() const {
    if (!snapshotURL) return std::nullopt;
    std::string bytes;
    if (files::readFile(*snapshotURL, bytes)) return std::nullopt;
    try {
        std::vector<Station> stations = decodeStations(bytes);
        if (stations.empty()) return std::nullopt;
        // The snapshot brings no fetch time, so it gets a date in the distant past.
        return Catalog(std::move(stations), ISODate::distantPast, Catalog::Source::snapshot);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::error_code CatalogStore::save(const Catalog& catalog) const {
    std::string bytes;
    try {
        // Encoding finishes before the file is touched, so a catalog that cannot be encoded leaves
        // the existing cache as it was.
        bytes = encodeCatalog(catalog);
    } catch (const KitJSON::EncodingError&) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return files::writeAtomically(cacheURL, bytes);
}

}  // namespace tolvane
