/*
 * Groups stations into map clusters, by country code or by grid cell, and counts those left
 * without a place. Both ways first collect positions in the incoming list, then order each group's
 * members by clicks and finally order the clusters by size. The positions mean something just for
 * the list they came from, so the same span has to be passed to every step. Cluster equality and
 * hashing compare texts canonically and have to be changed together.
 */
#include "MapClusters.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Geo.h"
#include "Text.h"

namespace tolvane {

// The station identifiers must agree in order as well as in content; passing both ends of both
// lists makes std::equal reject lists of different length.
bool operator==(const StationCluster& a, const StationCluster& b) {
    return text::canonicallyEqual(a.id, b.id) && text::canonicallyEqual(a.title, b.title) &&
           a.coordinate == b.coordinate &&
           std::equal(a.stationIDs.begin(), a.stationIDs.end(), b.stationIDs.begin(), b.stationIDs.end(),
                      [](const std::string& x, const std::string& y) { return text::canonicallyEqual(x, y); });
}

namespace MapClusters {
namespace {

// Members of one cluster as positions in the incoming list, in list order until sorted.
struct Group {
    std::vector<uint32_t> members;
    Coordinate coordinate;
};

using CodeGroups = std::unordered_map<std::string_view, uint32_t, text::CanonicalHash, text::CanonicalEqual>;
// Stands for a code that has been seen but has no centroid.
constexpr uint32_t noGroup = UINT32_MAX;

// Stations without a code, or whose code has no centroid, end up in no group. For the codes DE,
// XX, DE with a centroid for DE alone, one group with members 0 and 2 results.
std::vector<Group> countryGroups(std::span<const Station> stations) {
    const CountryCentroids centroids = Geo::countryCentroids(stations);
    std::vector<Group> groups;
    CodeGroups groupOf;
    for (uint32_t i = 0; i < stations.size(); ++i) {
        const std::string& code = stations[i].countryCode;
        if (code.empty()) continue;
        // Entering the code before looking for its centroid also records a failed search, so the
        // centroids are consulted once per code.
        auto [it, inserted] = groupOf.try_emplace(code, noGroup);
        if (inserted) {
            const auto centroid = centroids.find(code);
            if (centroid != centroids.end()) {
                it->second = static_cast<uint32_t>(groups.size());
                groups.push_back(Group{{}, centroid->second});
            }
        }
        if (it->second != noGroup) groups[it->second].members.push_back(i);
    }
    return groups;
}

// The row is multiplied to spread it over the word before the column is mixed in, and the shift
// brings high bits down to the low ones. Unsigned arithmetic lets the product of a negative row
// wrap, where signed overflow would be undefined.
struct CellHash {
    size_t operator()(const std::pair<int64_t, int64_t>& c) const {
        const uint64_t h = static_cast<uint64_t>(c.first) * 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(c.second);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// The grid cell of a placed position, or nothing when the cell index would not fit a 64-bit
// integer (a tiny or non-positive grid): a double beyond that range must never be converted.
std::optional<std::pair<int64_t, int64_t>> cellOf(const Coordinate& p, double grid) {
    // Written as a negation so that a NaN grid is refused too.
    if (!(grid > 0)) return std::nullopt;
    // Rounding down keeps cells equally wide across zero: with a grid of 1, latitude -0.5 falls in
    // row -1 and 0.5 in row 0, whereas truncation would put both in row 0.
    const double row = std::floor(p.latitude / grid);
    const double column = std::floor(p.longitude / grid);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // The upper bound is exclusive because 2^63 itself does not fit, and a NaN fails the
    // comparisons.
    if (!(row >= -limit && row < limit && column >= -limit && column < limit)) return std::nullopt;
    return std::pair{static_cast<int64_t>(row), static_cast<int64_t>(column)};
}

// Two parallel lists: cells[k] is the grid cell of groups[k], so neither may be reordered alone.
struct CityGroups {
    std::vector<Group> groups;
    std::vector<std::pair<int64_t, int64_t>> cells;
};

CityGroups cityGroups(std::span<const Station> stations, double grid) {
    CityGroups out;
    std::unordered_map<std::pair<int64_t, int64_t>, uint32_t, CellHash> groupOf;
    for (uint32_t i = 0; i < stations.size(); ++i) {
        const auto p = Geo::position(stations[i]);
        if (!p) continue;
        const auto cell = cellOf(*p, grid);
        if (!cell) continue;
        // The index stored for a new cell is the current number of groups, so the group has to be
        // appended right away, before another cell is entered.
        auto [it, inserted] = groupOf.try_emplace(*cell, static_cast<uint32_t>(out.groups.size()));
        if (inserted) {
            out.groups.emplace_back();
            out.cells.push_back(*cell);
        }
        out.groups[it->second].members.push_back(i);
    }
    // A group is created together with its first member, so the division by n is never by zero.
    // The plain mean works near the date line because cellOf puts longitudes such as 179.9 and
    // -179.9 in columns of different sign.
    for (Group& g : out.groups) {
        double latitude = 0, longitude = 0;
        for (uint32_t i : g.members) {
            latitude += *stations[i].latitude;
            longitude += *stations[i].longitude;
        }
        const double n = static_cast<double>(g.members.size());
        g.coordinate = Coordinate(latitude / n, longitude / n);
    }
    return out;
}

// Most clicked first. The stable sort leaves equally clicked stations in list order, so the front
// member, which supplies the country name, is well defined.
void sortMembers(std::span<const Station> stations, Group& g) {
    std::stable_sort(g.members.begin(), g.members.end(),
                     [&](uint32_t a, uint32_t b) { return stations[a].clickCount > stations[b].clickCount; });
}

// Keeps the current member order, so call it after sortMembers.
std::vector<std::string> memberIDs(std::span<const Station> stations, const Group& g) {
    std::vector<std::string> ids;
    ids.reserve(g.members.size());
    for (uint32_t i : g.members) ids.push_back(stations[i].id);
    return ids;
}

// The most frequent non-empty state among the members; among equally frequent ones the smallest
// text, so that the choice does not depend on the members' order.
std::string_view commonState(std::span<const Station> stations, const Group& g) {
    std::vector<std::pair<std::string_view, int64_t>> counts;
    for (uint32_t i : g.members) {
        const std::string& state = stations[i].state;
        if (state.empty()) continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return text::canonicallyEqual(c.first, state); });
        if (it == counts.end()) {
            // The first spelling met stands for its canonical equivalents; it is a view into the
            // station and not a copy.
            counts.emplace_back(state, 1);
        } else {
            ++it->second;
        }
    }
    std::string_view best;
    int64_t bestCount = 0;
    for (const auto& [state, count] : counts) {
        // With "Berlin" and "Bayern" counted twice each, "Bayern" wins as the smaller text.
        // Without any state the result stays empty.
        if (count > bestCount || (count == bestCount && state < best)) {
            best = state;
            bestCount = count;
        }
    }
    return best;
}

// Larger clusters come first. The identifier settles equal sizes, so the result does not depend on
// the order in which the groups were found.
void sortClusters(std::vector<StationCluster>& clusters) {
    std::sort(clusters.begin(), clusters.end(), [](const StationCluster& a, const StationCluster& b) {
        if (a.stationIDs.size() != b.stationIDs.size()) return a.stationIDs.size() > b.stationIDs.size();
        return a.id < b.id;
    });
}

// Subtracts the number of distinct placed identifiers from the list length: ten stations with
// seven distinct identifiers in the groups give 3.
int64_t unplaced(std::span<const Station> stations, const std::vector<Group>& groups) {
    std::unordered_set<std::string_view, text::CanonicalHash, text::CanonicalEqual> placed;
    placed.reserve(stations.size());
    for (const Group& g : groups) {
        for (uint32_t i : g.members) placed.insert(stations[i].id);
    }
    return static_cast<int64_t>(stations.size()) - static_cast<int64_t>(placed.size());
}

}  // namespace

std::string_view rawValue(Level level) { return level == Level::country ? "country" : "city"; }

// Accepts exactly the texts rawValue produces, with case significant; other text gives nothing.
std::optional<Level> levelFromRawValue(std::string_view raw) {
    if (raw == "country") return Level::country;
    if (raw == "city") return Level::city;
    return std::nullopt;
}

std::vector<StationCluster> countryClusters(std::span<const Station> stations) {
    std::vector<Group> groups = countryGroups(stations);
    std::vector<StationCluster> clusters;
    clusters.reserve(groups.size());
    for (Group& g : groups) {
        // The code as the group's first member stores it.
        const std::string& code = stations[g.members.front()].countryCode;
        // Sorting changes the front member, so the code is taken before and the country name
        // after. The identifier therefore does not change with the click counts, while the title
        // is the country name of the most clicked station.
        sortMembers(stations, g);
        clusters.push_back(StationCluster{"country-" + code, stations[g.members.front()].country, g.coordinate,
                                          memberIDs(stations, g)});
    }
    sortClusters(clusters);
    return clusters;
}

std::vector<StationCluster> cityClusters(std::span<const Station> stations, double grid) {
    CityGroups city = cityGroups(stations, grid);
    std::vector<StationCluster> clusters;
    clusters.reserve(city.groups.size());
    for (size_t k = 0; k < city.groups.size(); ++k) {
        Group& g = city.groups[k];
        sortMembers(stations, g);
        const std::string_view state = commonState(stations, g);
        const std::string& country = stations[g.members.front()].country;
        std::string title;
        // A title joins state and country, as in "Bayern, Germany"; when one is empty the other
        // stands alone, without the comma.
        if (state.empty()) {
            title = country;
        } else if (country.empty()) {
            title = state;
        } else {
            title.reserve(state.size() + 2 + country.size());
            title.append(state).append(", ").append(country);
        }
        // Built from the cell and not from the members, so it stays the same while the grid does:
        // row -3, column 12 gives "city--3_12".
        std::string id = "city-" + std::to_string(city.cells[k].first) + "_" + std::to_string(city.cells[k].second);
        clusters.push_back(StationCluster{std::move(id), std::move(title), g.coordinate, memberIDs(stations, g)});
    }
    sortClusters(clusters);
    return clusters;
}

std::vector<StationCluster> clusters(std::span<const Station> stations, Level level) {
    return level == Level::city ? cityClusters(stations, cityGrid) : countryClusters(stations);
}

// Repeats the grouping that clusters uses for the same level, so both leave out the same stations,
// but skips the sorting.
int64_t unplacedCount(std::span<const Station> stations, Level level) {
    if (level == Level::city) return unplaced(stations, cityGroups(stations, cityGrid).groups);
    return unplaced(stations, countryGroups(stations));
}

}  // namespace MapClusters
}  // namespace tolvane

// Hashes the fields that equality compares, and the texts canonically, so that equal clusters get
// equal hashes. The mixing depends on order, as does the comparison of the identifiers.
size_t std::hash<tolvane::StationCluster>::operator()(const tolvane::StationCluster& c) const {
    const tolvane::text::CanonicalHash text;
    size_t h = text(c.id);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(text(c.title));
    mix(std::hash<tolvane::Coordinate>{}(c.coordinate));
    for (const std::string& id : c.stationIDs) mix(text(id));
    return h;
}
