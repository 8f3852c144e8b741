#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/base/Text.h"
#include "kit/station/Station.h"

namespace tolvane {

// How many stations carry one value of a station property.
struct FacetCount {
    std::string value;
    int64_t count = 0;

    friend bool operator==(const FacetCount&, const FacetCount&) = default;
};

// Counts values station by station: each station adds 1 per distinct, non-empty value.
class FacetCounter {
public:
    void addStation(const std::vector<std::string>& values);
    // Highest count first; equal counts by value in code point order of the canonical form.
    std::vector<FacetCount> sorted() const;
    // The same order, handed to `take` one count at a time until it returns false. Only the counts
    // handed over are put in canonical form, so asking for the first few costs little.
    void visitSorted(const std::function<bool(const FacetCount&)>& take) const;

private:
    struct Entry {
        int64_t count = 0;
        size_t lastStation = 0;
    };
    std::unordered_map<std::string, Entry, text::CanonicalHash, text::CanonicalEqual> counts_;
    size_t station_ = 0;
};

namespace StationQuery {

// `values` gives the texts of one station to count (its country code as a one-element list, its
// languages, its tags); it may return a reference to avoid copying.
template <class Values>
std::vector<FacetCount> facetCounts(const std::vector<Station>& stations, Values&& values) {
    FacetCounter counter;
    for (const auto& station : stations) counter.addStation(values(station));
    return counter.sorted();
}

}  // namespace StationQuery

}  // namespace tolvane
