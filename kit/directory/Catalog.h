#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/base/Date.h"
#include "kit/base/Text.h"
#include "kit/station/Station.h"

namespace tolvane {

// The stations the program works with, when they were fetched and where they came from.
struct Catalog {
    enum class Source {
        snapshot,   // the snapshot that ships with the program
        directory,  // a directory refresh
    };
    static std::string_view rawValue(Source source);
    // Nothing for any text but "snapshot" and "directory".
    static std::optional<Source> sourceFromRawValue(std::string_view rawValue);

    // Age beyond which a directory catalog is stale.
    static constexpr std::chrono::seconds maxAge{604'800};

    std::vector<Station> stations;
    Date fetched;
    Source source;

    Catalog(std::vector<Station> stations, Date fetched, Source source)
        : stations(std::move(stations)), fetched(fetched), source(source) {}

    // Always for a snapshot; for a directory catalog once it is older than maxAge.
    bool needsRefresh(Date now) const;

    // A copy without the stations whose id (compared byte for byte) is in `ids`, any set of texts.
    template <class IDs>
    Catalog removing(const IDs& ids) const {
        if (ids.empty()) return *this;
        Catalog copy({}, fetched, source);
        copy.stations.reserve(stations.size());
        for (const Station& station : stations)
            if (ids.find(station.id) == ids.end()) copy.stations.push_back(station);
        return copy;
    }

    using StationIndex = std::unordered_map<std::string, Station, text::CanonicalHash, text::CanonicalEqual>;
    // The stations by id; of two stations with one id the first wins.
    StationIndex byID() const;

    friend bool operator==(const Catalog&, const Catalog&) = default;
};

}  // namespace tolvane
