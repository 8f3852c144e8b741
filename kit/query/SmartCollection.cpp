/*
 * Runs a saved filter and sort against the catalog, and moves the collection to and from JSON.
 * encode writes the filter and the sort through their own JSON conversions; decode parses, checks
 * the outer shape, then reads the five keys one by one and stops at the first that fails. The hash
 * builds on the hashes of the id and the filter, so it stays in step with their equality.
 */
#include "kit/query/SmartCollection.h"

#include "kit/base/KitJSON.h"
#include "kit/query/StationQuery.h"

namespace tolvane {

namespace {

using Kind = KitJSON::DecodingError::Kind;

size_t mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// Treats null like an absent key. The result refers into `j`, so it must not outlive it.
const nlohmann::json& requiredKey(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        throw KitJSON::DecodingError(Kind::keyNotFound, key,
                                     std::string("the key \"") + key + "\" is missing");
    return *it;
}

std::string requiredText(const nlohmann::json& j, const char* key) {
    const auto& value = requiredKey(j, key);
    if (!value.is_string())
        throw KitJSON::DecodingError(Kind::typeMismatch, key,
                                     std::string("\"") + key + "\" must be a string");
    return value.get<std::string>();
}

}  // namespace

std::vector<Station> SmartCollection::stations(const std::vector<Station>& stations, const TextSet& excluding,
                                               const std::optional<Coordinate>& near,
                                               bool hideExplicit) const {
    return StationQuery::run(stations, filter, sort, std::nullopt, near, excluding, hideExplicit);
}

std::string SmartCollection::encode() const {
    nlohmann::json j;
    j["id"] = id.text();
    j["name"] = name;
    j["filter"] = filter;
    j["sort"] = sort;
    j["symbol"] = symbol;
    return KitJSON::makeEncoder().encode(j);
}

SmartCollection SmartCollection::decode(std::string_view json) {
    // With exceptions switched off, the parser returns a discarded value for bad input, which the
    // next line turns into a DecodingError.
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded()) throw KitJSON::DecodingError(Kind::invalidJSON, {}, "the text is not JSON");
    if (!j.is_object())
        throw KitJSON::DecodingError(Kind::typeMismatch, {}, "a smart collection must be an object");
    SmartCollection collection;
    const auto id = Uuid::parse(requiredText(j, "id"));
    if (!id) throw KitJSON::DecodingError(Kind::dataCorrupted, "id", "\"id\" is not a UUID");
    collection.id = *id;
    collection.name = requiredText(j, "name");
    // An error from inside the filter is rethrown under the key "filter", so the caller sees which
    // part of the collection failed. The key lookup is inside the try as well, so an absent filter
    // is also reported as dataCorrupted.
    try {
        collection.filter = requiredKey(j, "filter").get<StationFilter>();
    } catch (const KitJSON::DecodingError& e) {
        throw KitJSON::DecodingError(Kind::dataCorrupted, "filter", e.what());
    }
    try {
        collection.sort = requiredKey(j, "sort").get<StationSort>();
    } catch (const KitJSON::DecodingError& e) {
        throw KitJSON::DecodingError(Kind::dataCorrupted, "sort", e.what());
    }
    collection.symbol = requiredText(j, "symbol");
    return collection;
}

}  // namespace tolvane

// Every field that operator== compares goes in; the filter's own hash already treats canonically
// equivalent texts as one.
size_t std::hash<tolvane::SmartCollection>::operator()(const tolvane::SmartCollection& c) const {
    size_t seed = std::hash<tolvane::Uuid>{}(c.id);
    seed = tolvane::mix(seed, std::hash<std::string>{}(c.name));
    seed = tolvane::mix(seed, std::hash<tolvane::StationFilter>{}(c.filter));
    seed = tolvane::mix(seed, static_cast<size_t>(c.sort));
    return tolvane::mix(seed, std::hash<std::string>{}(c.symbol));
}
