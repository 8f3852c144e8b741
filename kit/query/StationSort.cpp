/*
 * Converts station sort orders to and from text and JSON through one table of names, indexed by
 * the enum's numeric value. Both directions read that table, so a name written by to_json reads
 * back as the same case.
 */
#include "kit/query/StationSort.h"

#include <nlohmann/json.hpp>

#include "kit/base/KitJSON.h"

namespace tolvane {

namespace {
// The order must match the enum: nearMe has the value 6 and rawValues[6] is "nearMe". A case added
// or moved there needs the same change here.
constexpr std::array<std::string_view, 7> rawValues = {"popularity", "trending", "votes", "bitrate",
                                                       "name",       "recent",   "nearMe"};
}

std::string_view rawValue(StationSort sort) {
    return rawValues[static_cast<size_t>(sort)];
}

std::optional<StationSort> stationSortFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == raw) return static_cast<StationSort>(i);
    }
    return std::nullopt;
}

bool defaultAscending(StationSort sort) {
    return sort == StationSort::name || sort == StationSort::nearMe;
}

void to_json(nlohmann::json& j, StationSort sort) {
    j = std::string(rawValue(sort));
}

void from_json(const nlohmann::json& j, StationSort& sort) {
    using KitJSON::DecodingError;
    if (!j.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "a station sort must be a string");
    const auto parsed = stationSortFromRawValue(j.get_ref<const std::string&>());
    if (!parsed) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "there is no station sort \"" + j.get<std::string>() + "\"");
    }
    sort = *parsed;
}

}  // namespace tolvane
