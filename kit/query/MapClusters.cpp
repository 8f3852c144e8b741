#include "kit/query/MapClusters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "kit/base/Text.h"
#include "kit/station/Geo.h"

namespace tolvane {

bool operator==(const StationCluster& a, const StationCluster& b) {
    return text::canonicallyEqual(a.id, b.id) && text::canonicallyEqual(a.title, b.title) &&
           a.coordinate == b.coordinate &&
           std::equal(
               a.stationIDs.begin(), a.stationIDs.end(), b.stationIDs.begin(), b.stationIDs.end(),
               [](const std::string& x, const std::string& y) { return text::canonicallyEqual(x, y); });
}

namespace MapClusters {
namespace {

// One cluster in the making. Each member carries its click count, so that ordering the members
// does not go back to the stations; one pass over the stations fills everything.
struct Member {
    int64_t clicks;
    size_t idHash;      // for counting distinct identifiers
    uint32_t position;  // in the incoming list
    uint32_t slot;      // in Group::ids
};

// Clusters need the identifiers themselves; the unplaced count only needs to tell them apart.
enum class IDs { copy, hash };

struct Group {
    std::vector<Member> members;  // list order until sorted
    // The members' identifiers, copied while the pass reads the stations in order; the clusters
    // then move them out instead of visiting every station again in click order.
    std::vector<std::string> ids;
    double latitudeSum = 0;
    double longitudeSum = 0;
    int64_t placed = 0;
    Coordinate coordinate;

    void add(const Station& s, uint32_t position, const std::optional<Coordinate>& p, IDs use) {
        members.push_back(Member{s.clickCount, use == IDs::hash ? text::CanonicalHash{}(s.id) : 0, position,
                                 static_cast<uint32_t>(ids.size())});
        if (use == IDs::copy) ids.push_back(s.id);
        if (!p) return;
        latitudeSum += p->latitude;
        longitudeSum += p->longitude;
        ++placed;
    }
    // The mean of the placed members' positions, summed in list order.
    void settle() {
        const double n = static_cast<double>(placed);
        coordinate = Coordinate(latitudeSum / n, longitudeSum / n);
    }
};

constexpr size_t prefetchDistance = 8;

using CodeGroups = std::unordered_map<std::string_view, uint32_t, text::CanonicalHash, text::CanonicalEqual>;

// Groups by country code; the group's position sums are those of Geo::countryCentroids, so a code
// with no placed station has no centroid and its group is dropped.
std::vector<Group> countryGroups(std::span<const Station> stations, IDs use) {
    std::vector<Group> groups;
    CodeGroups groupOf;
    for (uint32_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        // Identifiers live outside the records; fetching a few stations ahead hides the misses.
        if (i + prefetchDistance < stations.size())
            __builtin_prefetch(stations[i + prefetchDistance].id.data());
        if (s.countryCode.empty()) continue;
        const auto [it, inserted] = groupOf.try_emplace(s.countryCode, static_cast<uint32_t>(groups.size()));
        if (inserted) groups.emplace_back();
        groups[it->second].add(s, i, Geo::position(s), use);
    }
    std::erase_if(groups, [](const Group& g) { return g.placed == 0; });
    for (Group& g : groups) g.settle();
    return groups;
}

struct CellHash {
    size_t operator()(const std::pair<int64_t, int64_t>& c) const {
        const uint64_t h =
            static_cast<uint64_t>(c.first) * 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(c.second);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// The grid cell of a placed position, or nothing when the cell index would not fit a 64-bit
// integer (a tiny or non-positive grid): a double beyond that range must never be converted.
std::optional<std::pair<int64_t, int64_t>> cellOf(const Coordinate& p, double grid) {
    if (!(grid > 0)) return std::nullopt;
    const double row = std::floor(p.latitude / grid);
    const double column = std::floor(p.longitude / grid);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!(row >= -limit && row < limit && column >= -limit && column < limit)) return std::nullopt;
    return std::pair{static_cast<int64_t>(row), static_cast<int64_t>(column)};
}

struct CityGroups {
    std::vector<Group> groups;
    std::vector<std::pair<int64_t, int64_t>> cells;
};

CityGroups cityGroups(std::span<const Station> stations, double grid, IDs use) {
    CityGroups out;
    std::unordered_map<std::pair<int64_t, int64_t>, uint32_t, CellHash> groupOf;
    for (uint32_t i = 0; i < stations.size(); ++i) {
        if (i + prefetchDistance < stations.size())
            __builtin_prefetch(stations[i + prefetchDistance].id.data());
        const auto p = Geo::position(stations[i]);
        if (!p) continue;
        const auto cell = cellOf(*p, grid);
        if (!cell) continue;
        const auto [it, inserted] = groupOf.try_emplace(*cell, static_cast<uint32_t>(out.groups.size()));
        if (inserted) {
            out.groups.emplace_back();
            out.cells.push_back(*cell);
        }
        out.groups[it->second].add(stations[i], i, p, use);
    }
    for (Group& g : out.groups) g.settle();
    return out;
}

void sortMembers(Group& g) {
    std::stable_sort(g.members.begin(), g.members.end(),
                     [](const Member& a, const Member& b) { return a.clicks > b.clicks; });
}

std::vector<std::string> takeMemberIDs(Group& g) {
    std::vector<std::string> ids;
    ids.reserve(g.members.size());
    for (const Member& m : g.members) ids.push_back(std::move(g.ids[m.slot]));
    return ids;
}

// The most frequent non-empty state among the members; among equally frequent ones the smallest
// text, so that the choice does not depend on the members' order.
std::string_view commonState(std::span<const Station> stations, const Group& g) {
    std::vector<std::pair<std::string_view, int64_t>> counts;
    for (const auto& m : g.members) {
        const std::string& state = stations[m.position].state;
        if (state.empty()) continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return text::canonicallyEqual(c.first, state); });
        if (it == counts.end()) {
            counts.emplace_back(state, 1);
        } else {
            ++it->second;
        }
    }
    std::string_view best;
    int64_t bestCount = 0;
    for (const auto& [state, count] : counts) {
        if (count > bestCount || (count == bestCount && state < best)) {
            best = state;
            bestCount = count;
        }
    }
    return best;
}

void sortClusters(std::vector<StationCluster>& clusters) {
    std::sort(clusters.begin(), clusters.end(), [](const StationCluster& a, const StationCluster& b) {
        if (a.stationIDs.size() != b.stationIDs.size()) return a.stationIDs.size() > b.stationIDs.size();
        return a.id < b.id;
    });
}

// The number of distinct identifiers (canonically) among the members, counted in an open-addressing
// table rather than a node per entry.
int64_t unplaced(std::span<const Station> stations, const std::vector<Group>& groups) {
    size_t members = 0;
    for (const Group& g : groups) members += g.members.size();
    struct Slot {
        size_t hash = 0;
        const std::string* id = nullptr;
    };
    std::vector<Slot> slots(std::bit_ceil(2 * members + 1));
    const size_t mask = slots.size() - 1;
    size_t distinct = 0;
    for (const Group& g : groups) {
        for (const auto& m : g.members) {
            const size_t hash = m.idHash;
            for (size_t k = hash & mask;; k = (k + 1) & mask) {
                if (!slots[k].id) {
                    slots[k] = Slot{hash, &stations[m.position].id};
                    ++distinct;
                    break;
                }
                if (slots[k].hash == hash && text::canonicallyEqual(*slots[k].id, stations[m.position].id))
                    break;
            }
        }
    }
    return static_cast<int64_t>(stations.size()) - static_cast<int64_t>(distinct);
}

}  // namespace

std::string_view rawValue(Level level) {
    return level == Level::country ? "country" : "city";
}

std::optional<Level> levelFromRawValue(std::string_view raw) {
    if (raw == "country") return Level::country;
    if (raw == "city") return Level::city;
    return std::nullopt;
}

std::vector<StationCluster> countryClusters(std::span<const Station> stations) {
    std::vector<Group> groups = countryGroups(stations, IDs::copy);
    std::vector<StationCluster> clusters;
    clusters.reserve(groups.size());
    for (Group& g : groups) {
        // The code as the group's first member stores it.
        const std::string& code = stations[g.members.front().position].countryCode;
        sortMembers(g);
        clusters.push_back(StationCluster{"country-" + code, stations[g.members.front().position].country,
                                          g.coordinate, takeMemberIDs(g)});
    }
    sortClusters(clusters);
    return clusters;
}

std::vector<StationCluster> cityClusters(std::span<const Station> stations, double grid) {
    CityGroups city = cityGroups(stations, grid, IDs::copy);
    std::vector<StationCluster> clusters;
    clusters.reserve(city.groups.size());
    for (size_t k = 0; k < city.groups.size(); ++k) {
        Group& g = city.groups[k];
        sortMembers(g);
        const std::string_view state = commonState(stations, g);
        const std::string& country = stations[g.members.front().position].country;
        std::string title;
        if (state.empty()) {
            title = country;
        } else if (country.empty()) {
            title = state;
        } else {
            title.reserve(state.size() + 2 + country.size());
            title.append(state).append(", ").append(country);
        }
        std::string id =
            "city-" + std::to_string(city.cells[k].first) + "_" + std::to_string(city.cells[k].second);
        clusters.push_back(StationCluster{std::move(id), std::move(title), g.coordinate, takeMemberIDs(g)});
    }
    sortClusters(clusters);
    return clusters;
}

std::vector<StationCluster> clusters(std::span<const Station> stations, Level level) {
    return level == Level::city ? cityClusters(stations, cityGrid) : countryClusters(stations);
}

int64_t unplacedCount(std::span<const Station> stations, Level level) {
    if (level == Level::city) return unplaced(stations, cityGroups(stations, cityGrid, IDs::hash).groups);
    return unplaced(stations, countryGroups(stations, IDs::hash));
}

}  // namespace MapClusters
}  // namespace tolvane

size_t std::hash<tolvane::StationCluster>::operator()(const tolvane::StationCluster& c) const {
    const tolvane::text::CanonicalHash text;
    size_t h = text(c.id);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(text(c.title));
    mix(std::hash<tolvane::Coordinate>{}(c.coordinate));
    for (const std::string& id : c.stationIDs) mix(text(id));
    return h;
}
