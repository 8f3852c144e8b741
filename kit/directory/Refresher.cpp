/*
 * Builds a fresh catalog from the directory's answers, and carries the outcome into the library as
 * a separate step. The refresh takes the top stations first, then asks only for the kept
 * identifiers not among them; whatever the second answer lacks counts as removed. A failed request
 * leaves by exception before any result exists, so the library is changed only by a complete
 * refresh.
 */
#include "kit/directory/Refresher.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "kit/directory/RadioBrowser.h"
#include "kit/library/Library.h"

namespace tolvane {

namespace {

using IDViews = std::unordered_set<std::string_view>;

// The views own nothing: the set is good only while the stations it was made from stay in place,
// unmoved and unchanged.
IDViews idsOf(const std::vector<Station>& stations) {
    IDViews ids;
    ids.reserve(stations.size());
    for (const auto& station : stations) ids.insert(station.id);
    return ids;
}

}  // namespace

RefreshResult Refresher::refresh(RadioBrowserClient& client, const std::vector<std::string>& kept,
                                 const std::set<std::string, std::less<>>& blocked, int64_t limit, Date now,
                                 std::stop_token stop) {
    std::vector<Station> stations = client.topStations(limit, stop);
    if (stations.empty()) throw RadioBrowserError::unreadable();

    std::set<std::string, std::less<>> removed;
    std::vector<Station> extra;
    {
        const IDViews topIDs = idsOf(stations);
        std::vector<std::string> missing;
        for (const auto& id : kept)
            if (!topIDs.contains(id)) missing.push_back(id);

        if (!missing.empty()) {
            std::vector<Station> found = client.stationsByUUID(missing, stop);
            // Must run before the loop below, which moves stations out of `found` and so leaves
            // their identifiers unspecified.
            removed = Removals::missing(missing, found);
            for (auto& station : found)
                if (!topIDs.contains(station.id)) extra.push_back(std::move(station));
        }

        // Blocked identifiers are reported only when they are kept or listed. With kept {a}, top
        // {b} and blocked {a, b, c}, both a and b are added to `removed`, while c is left out.
        const IDViews keptIDs(kept.begin(), kept.end());
        for (const auto& id : blocked)
            if (keptIDs.contains(id) || topIDs.contains(id)) removed.insert(id);
    }  // topIDs views the top stations: done with before they move

    stations.reserve(stations.size() + extra.size());
    std::move(extra.begin(), extra.end(), std::back_inserter(stations));
    if (!blocked.empty())
        std::erase_if(stations, [&](const Station& station) { return blocked.contains(station.id); });
    return {Catalog(std::move(stations), now, Catalog::Source::directory), std::move(removed)};
}

void Refresher::apply(const RefreshResult& result, Library& library) {
    if (!library.removed.empty()) {
        const IDViews listed = idsOf(result.catalog.stations);
        std::erase_if(library.removed, [&](const std::string& id) { return listed.contains(id); });
    }
    library.applyRemovals(TextSet(result.removed.begin(), result.removed.end()));
    library.refreshStations(result.catalog.stations);
}

std::set<std::string, std::less<>> Removals::missing(const std::vector<std::string>& wanted,
                                                     const std::vector<Station>& found) {
    const IDViews foundIDs = idsOf(found);
    std::set<std::string, std::less<>> result;
    for (const auto& id : wanted)
        if (!foundIDs.contains(id)) result.insert(id);
    return result;
}

}  // namespace tolvane
