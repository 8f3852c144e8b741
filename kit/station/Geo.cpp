/*
 * Finds where stations can be placed and averages those positions per country code.
 * countryCentroids takes its coordinates from position, so it sums only valid ones.
 */
#include "kit/station/Geo.h"

#include <string_view>
#include <vector>

namespace tolvane::Geo {

std::optional<Coordinate> position(const Station& station) {
    if (!station.latitude || !station.longitude) return std::nullopt;
    const Coordinate c(*station.latitude, *station.longitude);
    if (!c.isValid()) return std::nullopt;
    return c;
}

CountryCentroids countryCentroids(std::span<const Station> stations) {
    struct Sum {
        double latitude = 0;
        double longitude = 0;
        int64_t count = 0;
    };
    // The keys are views into the stations' own codes, so the stations must stay alive and
    // unchanged during the call.
    std::unordered_map<std::string_view, Sum, text::CanonicalHash, text::CanonicalEqual> sums;
    for (const Station& s : stations) {
        if (s.countryCode.empty()) continue;
        const auto p = position(s);
        if (!p) continue;
        // Looked up only after both checks: operator[] creates a missing entry, and a count of 0
        // would make the mean 0/0. Latitudes 10 and 20 give 30 / 2 = 15.
        Sum& sum = sums[s.countryCode];
        sum.latitude += p->latitude;
        sum.longitude += p->longitude;
        ++sum.count;
    }
    CountryCentroids centroids;
    centroids.reserve(sums.size());
    for (const auto& [code, sum] : sums) {
        const double n = static_cast<double>(sum.count);
        centroids.emplace(std::string(code), Coordinate(sum.latitude / n, sum.longitude / n));
    }
    return centroids;
}

}  // namespace tolvane::Geo
