#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "kit/directory/Catalog.h"

namespace tolvane {

// Reads and writes the catalog cache, and falls back to the snapshot. Holds only the two paths.
struct CatalogStore {
    std::string cacheURL;                    // the cache file, catalog.json
    std::optional<std::string> snapshotURL;  // the snapshot, stations.json

    CatalogStore(std::string cacheURL, std::optional<std::string> snapshotURL)
        : cacheURL(std::move(cacheURL)), snapshotURL(std::move(snapshotURL)) {}

    // A cache or snapshot with more stations is unreadable: the whole directory holds about 55,000,
    // and a file a hundred times larger would take gigabytes to load.
    static constexpr size_t maxStations = 100'000;

    // The cache when it holds at least one station, else the snapshot, else nothing. Never fails.
    std::optional<Catalog> load() const;
    // The snapshot with at least one station as a catalog fetched in the distant past, else nothing.
    std::optional<Catalog> loadSnapshot() const;
    // Replaces the cache file whole, creating its folder. Returns the file system's error, or
    // std::errc::invalid_argument when the catalog cannot be written as JSON.
    std::error_code save(const Catalog& catalog) const;
};

}  // namespace tolvane
