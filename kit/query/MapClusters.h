#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/station/Coordinate.h"
#include "kit/station/Station.h"

namespace tolvane {

// One bubble of the map: a country, or a small square of the earth's surface.
struct StationCluster {
    std::string id;     // "country-DE" or "city-210_53"
    std::string title;  // the bubble's label and its list's header
    Coordinate coordinate;
    std::vector<std::string> stationIDs;  // most clicked first

    int64_t count() const { return static_cast<int64_t>(stationIDs.size()); }

    // All four fields; texts compare canonically.
    friend bool operator==(const StationCluster& a, const StationCluster& b);
};

namespace MapClusters {

enum class Level { country, city };

std::string_view rawValue(Level level);
// Nothing for a text that names no level.
std::optional<Level> levelFromRawValue(std::string_view raw);

// The grid of the city level, in degrees of latitude and of longitude.
inline constexpr double cityGrid = 0.25;

// Clusters come out largest first; clusters of equal size by id. Stations without a placed
// position still join their country's cluster when that country has a centroid.
std::vector<StationCluster> countryClusters(std::span<const Station> stations);
// `grid` is a positive number of degrees. A station whose cell cannot be formed (no placed
// position, or a cell index beyond 64 bits) joins no cluster.
std::vector<StationCluster> cityClusters(std::span<const Station> stations, double grid);
std::vector<StationCluster> clusters(std::span<const Station> stations, Level level);

// The number of stations minus the number of distinct identifiers among the clusters' members.
int64_t unplacedCount(std::span<const Station> stations, Level level);

}  // namespace MapClusters
}  // namespace tolvane

template <>
struct std::hash<tolvane::StationCluster> {
    size_t operator()(const tolvane::StationCluster& c) const;
};
