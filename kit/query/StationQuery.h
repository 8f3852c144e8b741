#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kit/query/StationFilter.h"
#include "kit/query/StationSort.h"
#include "kit/station/Coordinate.h"
#include "kit/station/Geo.h"
#include "kit/station/Station.h"

// Turns a list of stations into the list a screen shows: drop excluded and (on request) explicit
// stations, keep what the filter accepts, order by a sort, and for the popularity order with a
// search text move the stations whose names begin with that text to the front.
//
// Name order is the default ICU locale's collation, case-insensitive, with runs of digits
// compared by value; names of equal order tie. Distances are kilometres from `near`; a station
// without a placed position is measured to its country's centroid, and one that cannot be
// measured at all (or whose distance is NaN) counts as infinitely far.
namespace tolvane::StationQuery {

// Stable; ties go to the higher click count, then to more votes, the same in both directions.
// `ascending` nothing means the sort's own direction. nearMe without `near` orders by the
// tie-break alone.
void sort(std::vector<Station>& stations, StationSort sort, std::optional<bool> ascending,
          const std::optional<Coordinate>& near, const CountryCentroids& centroids);

// Prepares nothing: every call computes what it needs (name collation keys, centroids, folded
// names). A list that is queried again and again, such as the catalog, is better served by an Index.
std::vector<Station> run(std::span<const Station> stations, const StationFilter& filter, StationSort sort,
                         std::optional<bool> ascending, const std::optional<Coordinate>& near,
                         const TextSet& excluding, bool hideExplicit);

// A catalog prepared once for many queries: per-station flags, codec families, country and
// language ids and all search keys in one buffer are built at construction; the whole catalog in
// each sort order, the country centroids and the folded names are built on first use and kept
// (the name order in the locale that is the default at that moment). Queries allocate per call,
// never per station. All members are safe to call from several threads at once.
class Index {
public:
    // Keeps a view of `stations`, which must outlive the index unchanged.
    explicit Index(std::span<const Station> stations);
    // A temporary list would be gone before the first query.
    explicit Index(std::vector<Station>&&) = delete;
    explicit Index(std::shared_ptr<const std::vector<Station>> stations);
    ~Index();
    Index(Index&&) noexcept;
    Index& operator=(Index&&) noexcept;

    std::span<const Station> stations() const;

    // What StationQuery::run gives for these stations, as positions into stations().
    std::vector<uint32_t> run(const StationFilter& filter, StationSort sort, std::optional<bool> ascending,
                              const std::optional<Coordinate>& near, const TextSet& excluding,
                              bool hideExplicit) const;
    std::vector<Station> stationsAt(std::span<const uint32_t> positions) const;

    const CountryCentroids& countryCentroids() const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

}  // namespace tolvane::StationQuery
