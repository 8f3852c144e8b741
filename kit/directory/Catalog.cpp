/*
 * Converts a catalog's source to and from text, decides when the catalog is stale and indexes its
 * stations by id.
 */
#include "kit/directory/Catalog.h"

namespace tolvane {

std::string_view Catalog::rawValue(Source source) {
    switch (source) {
        case Source::snapshot:
            return "snapshot";
        case Source::directory:
            return "directory";
    }
    return {};
}

std::optional<Catalog::Source> Catalog::sourceFromRawValue(std::string_view rawValue) {
    if (rawValue == "snapshot") return Source::snapshot;
    if (rawValue == "directory") return Source::directory;
    return std::nullopt;
}

bool Catalog::needsRefresh(Date now) const {
    if (source == Source::snapshot) return true;
    // An age of exactly maxAge still counts as fresh.
    return now - fetched > maxAge;
}

Catalog::StationIndex Catalog::byID() const {
    StationIndex index;
    index.reserve(stations.size());
    // try_emplace leaves an existing entry alone; canonically equivalent ids count as one key.
    for (const Station& station : stations) index.try_emplace(station.id, station);
    return index;
}

}  // namespace tolvane
