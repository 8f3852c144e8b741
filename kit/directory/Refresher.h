#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "kit/base/Date.h"
#include "kit/directory/Catalog.h"
#include "kit/station/Station.h"

namespace tolvane {

class RadioBrowserClient;
struct Library;

// The outcome of one catalog refresh.
struct RefreshResult {
    // The directory's most-clicked stations, then the kept stations that fell out of that list but
    // still exist, without the blocked ones. These are also the stations the directory lists
    // again: see Refresher::apply.
    Catalog catalog;
    // Kept stations the directory no longer has, and kept or listed stations that are blocked.
    std::set<std::string, std::less<>> removed;

    friend bool operator==(const RefreshResult&, const RefreshResult&) = default;
};

namespace Refresher {

// Asks the directory for its `limit` most-clicked stations and for the `kept` stations missing
// from them, and builds the new catalog stamped `now`, dropping the `blocked` identifiers (compared
// exactly as stored). Changes nothing. Throws what the client throws, and
// RadioBrowserError::unreadable when the directory lists no station at all, so an empty answer
// never empties the catalog.
RefreshResult refresh(RadioBrowserClient& client, const std::vector<std::string>& kept,
                      const std::set<std::string, std::less<>>& blocked, int64_t limit, Date now,
                      std::stop_token stop = {});

// Brings the library up to date with a refresh: stations the directory lists again (those of the
// new catalog, which holds no blocked one) stop counting as removed, the result's removed stations
// are marked, and the copies kept in favourites and recent plays are replaced by the new ones.
// Without the first step a single partial or lagging answer would mark a favourite removed for
// good.
void apply(const RefreshResult& result, Library& library);

}  // namespace Refresher

namespace Removals {

// The identifiers in `wanted` that no station of `found` carries.
std::set<std::string, std::less<>> missing(const std::vector<std::string>& wanted,
                                           const std::vector<Station>& found);

}  // namespace Removals

}  // namespace tolvane
