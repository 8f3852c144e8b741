#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Uuid.h"
#include "kit/query/StationFilter.h"
#include "kit/query/StationSort.h"
#include "kit/station/Coordinate.h"
#include "kit/station/Station.h"

namespace tolvane {

// A saved view of the catalog: a name and a symbol given to one filter with one sort.
struct SmartCollection {
    Uuid id;
    std::string name;
    StationFilter filter;
    StationSort sort = StationSort::popularity;
    std::string symbol;

    SmartCollection() = default;
    SmartCollection(Uuid id, std::string name, StationFilter filter, StationSort sort, std::string symbol)
        : id(id), name(std::move(name)), filter(std::move(filter)), sort(sort), symbol(std::move(symbol)) {}

    // The collection's stations in its sort's own direction.
    std::vector<Station> stations(const std::vector<Station>& stations, const TextSet& excluding,
                                  const std::optional<Coordinate>& near, bool hideExplicit) const;

    // The JSON object with all five keys, compact, keys sorted.
    std::string encode() const;
    // Strict: a missing or mistyped key, a filter that does not decode or an unknown sort throws
    // KitJSON::DecodingError.
    static SmartCollection decode(std::string_view json);

    friend bool operator==(const SmartCollection&, const SmartCollection&) = default;
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::SmartCollection> {
    size_t operator()(const tolvane::SmartCollection& c) const;
};
