#include "app/StationList.h"

#include <algorithm>
#include <numeric>

namespace tolvane {

StationList::StationList(std::vector<Station> stations)
    : source_(std::make_shared<const std::vector<Station>>(std::move(stations))),
      positions_(source_->size()) {
    std::iota(positions_.begin(), positions_.end(), 0u);
}

StationList::StationList(std::shared_ptr<const std::vector<Station>> source, std::vector<uint32_t> positions)
    : source_(std::move(source)), positions_(std::move(positions)) {}

bool operator==(const StationList& a, const StationList& b) {
    if (a.size() != b.size()) return false;
    if (a.source_ == b.source_) return a.positions_ == b.positions_;
    return std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace tolvane
