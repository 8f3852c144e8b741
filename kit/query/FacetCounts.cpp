/*
 * Tallies values in a hash map keyed by canonical form, one station at a time, and lists them by
 * falling count. The listing sorts by count first and breaks ties lazily, so a caller that stops
 * early skips most of the text work.
 */
#include "kit/query/FacetCounts.h"

#include <algorithm>

namespace tolvane {

void FacetCounter::addStation(const std::vector<std::string>& values) {
    // Station numbers start at 1 so that a fresh entry (lastStation 0) never looks counted.
    ++station_;
    for (const auto& value : values) {
        if (value.empty()) continue;
        auto it = counts_.find(std::string_view(value));
        if (it == counts_.end()) it = counts_.emplace(value, Entry{}).first;
        // A value repeated within one station finds its own mark here, so "jazz", "jazz", "rock"
        // adds one to each without a set per station.
        if (it->second.lastStation == station_) continue;
        it->second.lastStation = station_;
        ++it->second.count;
    }
}

std::vector<FacetCount> FacetCounter::sorted() const {
    std::vector<FacetCount> result;
    result.reserve(counts_.size());
    visitSorted([&result](const FacetCount& count) {
        result.push_back(count);
        return true;
    });
    return result;
}

void FacetCounter::visitSorted(const std::function<bool(const FacetCount&)>& take) const {
    struct Row {
        const std::string* value;
        int64_t count;
        std::string key;
    };
    std::vector<Row> rows;
    rows.reserve(counts_.size());
    for (const auto& [value, entry] : counts_) rows.push_back({&value, entry.count, {}});
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.count > b.count; });
    // Each run of equal counts is ordered by canonical form when it is reached.
    for (auto run = rows.begin(); run != rows.end();) {
        const auto end = std::find_if(run, rows.end(), [&](const Row& r) { return r.count != run->count; });
        for (auto r = run; r != end; ++r) r->key = text::nfc(*r->value);
        // The map merges canonically equal values, so keys within a run differ and the order does
        // not depend on the map's. For counts 9, 5, 5, 2, stopping at the second leaves the value
        // with 2 unnormalized.
        std::sort(run, end, [](const Row& a, const Row& b) { return a.key < b.key; });
        for (auto r = run; r != end; ++r)
            if (!take(FacetCount{*r->value, r->count})) return;
        run = end;
    }
}

}  // namespace tolvane
