#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tolvane {

// The orders of a station list, in the order of every sort menu.
enum class StationSort { popularity, trending, votes, bitrate, name, recent, nearMe };

inline constexpr std::array<StationSort, 7> stationSortAllCases = {
    StationSort::popularity, StationSort::trending, StationSort::votes, StationSort::bitrate,
    StationSort::name,       StationSort::recent,   StationSort::nearMe};

// The raw value is the case name ("nearMe").
std::string_view rawValue(StationSort sort);
// Nothing for a text that names no case.
std::optional<StationSort> stationSortFromRawValue(std::string_view raw);
// Ascending for name and nearMe, descending for the others.
bool defaultAscending(StationSort sort);

// JSON form: the raw value. Reading any other value throws nlohmann::json::exception.
void to_json(nlohmann::json& j, StationSort sort);
void from_json(const nlohmann::json& j, StationSort& sort);

}  // namespace tolvane
