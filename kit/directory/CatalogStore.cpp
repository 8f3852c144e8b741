/*
 * Loads the station catalog from a JSON cache with a snapshot file behind it, and writes the cache
 * back. load() decodes the cache and turns to loadSnapshot() when the file cannot be read, does
 * not decode or holds no station. The snapshot goes through decodeStations instead of
 * decodeCatalog, and its date and source are filled in here. encodeCatalog writes the same three
 * keys that decodeCatalog requires, so the two must change together or a saved cache stops
 * loading.
 */
#include "kit/directory/CatalogStore.h"

#include "kit/base/Files.h"
#include "kit/base/ISODate.h"
#include "kit/base/KitJSON.h"
#include "kit/station/StationJSON.h"

namespace tolvane {

namespace {

using KitJSON::DecodingError;

// The cache file: {"fetched": date, "source": raw value, "stations": [station objects]}, all three
// required, every station strict.
Catalog decodeCatalog(const std::string& bytes) {
    // As for station lists, the parser's buffers go with the load.
    simdjson::ondemand::parser parser;
    KitJSON::Decoder decoder(parser);
    simdjson::ondemand::document document = decoder.iterate(KitJSON::padded(bytes));
    simdjson::ondemand::object object;
    if (const auto error = document.get_object().get(object)) throw KitJSON::errorFor(error, {});

    // Empty until the key is met, which is how the check after the loop finds a missing one. A key
    // that appears twice overwrites its first value, and an unknown key is passed over.
    std::optional<Date> fetched;
    std::optional<Catalog::Source> source;
    std::optional<std::vector<Station>> stations;
    for (auto result : object) {
        simdjson::ondemand::field field;
        if (const auto error = std::move(result).get(field)) throw KitJSON::errorFor(error, {});
        std::string_view key;
        if (const auto error = field.unescaped_key().get(key)) throw KitJSON::errorFor(error, {});
        if (key == "fetched") {
            fetched = decoder.date(field.value(), "fetched");
        } else if (key == "source") {
            std::string_view raw;
            if (const auto error = field.value().get_string().get(raw))
                throw KitJSON::errorFor(error, "source");
            source = Catalog::sourceFromRawValue(raw);
            if (!source)
                throw DecodingError(DecodingError::Kind::dataCorrupted, "source",
                                    "Cannot initialize Source from invalid String value " + std::string(raw));
        } else if (key == "stations") {
            simdjson::ondemand::array array;
            if (const auto error = field.value().get_array().get(array))
                throw KitJSON::errorFor(error, "stations");
            stations = StationJSON::decodeAll(array, CatalogStore::maxStations);
        }
    }
    KitJSON::requireEnd(document);
    // Reports the first missing key in this order, so an empty object is reported as lacking
    // "fetched".
    for (const auto& [present, key] :
         {std::pair{fetched.has_value(), "fetched"}, std::pair{source.has_value(), "source"},
          std::pair{stations.has_value(), "stations"}})
        if (!present)
            throw DecodingError(DecodingError::Kind::keyNotFound, key,
                                std::string("No value for key ") + key);
    return Catalog(std::move(*stations), *fetched, *source);
}

// Written station by station: one tree for the whole catalog costs more to build and free than the
// text it gives. The three keys are written in sorted order, as the encoder writes every object.
std::string encodeCatalog(const Catalog& catalog) {
    const KitJSON::Encoder encoder = KitJSON::makeEncoder();
    std::string out;
    // An estimate to avoid regrowing the string: 50,000 stations reserve about 40 MB. A longer
    // text still fits, at the cost of another allocation.
    out.reserve(64 + catalog.stations.size() * 800);
    out += R"({"fetched":)";
    out += encoder.encode(encoder.date(catalog.fetched));
    out += R"(,"source":)";
    out += encoder.encode(Catalog::rawValue(catalog.source));
    out += R"(,"stations":[)";
    for (size_t i = 0; i < catalog.stations.size(); ++i) {
        // An empty catalog gives "stations":[], which decodes without error but which load()
        // passes over for the snapshot.
        if (i > 0) out += ',';
        out += encoder.encode(StationJSON::encode(catalog.stations[i], encoder));
    }
    out += "]}";
    return out;
}

}  // namespace

std::optional<Catalog> CatalogStore::load() const {
    std::string bytes;
    // readFile returns something that tests true on failure, so the negated call is the path where
    // the bytes were read.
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
        std::vector<Station> stations = decodeStations(KitJSON::padded(bytes), maxStations);
        if (stations.empty()) return std::nullopt;
        return Catalog(std::move(stations), ISODate::distantPast, Catalog::Source::snapshot);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::error_code CatalogStore::save(const Catalog& catalog) const {
    // The whole text is built as an argument before the write starts, so the old cache stays in
    // place while encoding runs.
    return files::writeAtomically(cacheURL, encodeCatalog(catalog));
}

}  // namespace tolvane
