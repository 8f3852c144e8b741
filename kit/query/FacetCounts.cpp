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
        if (it->second.lastStation == station_) continue;
        it->second.lastStation = station_;
        ++it->second.count;
    }
}

std::vector<FacetCount> FacetCounter::sorted() const {
    struct Row {
        const std::string* value;
        std::string key;
        int64_t count;
    };
    std::vector<Row> rows;
    rows.reserve(counts_.size());
    for (const auto& [value, entry] : counts_) rows.push_back({&value, text::nfc(value), entry.count});
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.key < b.key;
    });
    std::vector<FacetCount> result;
    result.reserve(rows.size());
    for (const auto& row : rows) result.push_back({*row.value, row.count});
    return result;
}

}  // namespace tolvane
