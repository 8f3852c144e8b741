/*
 * Builds light views over a shared, unchanging vector of stations: a list keeps positions into it,
 * an index keeps pointers to its stations. Both hold the vector by shared pointer, which keeps
 * those pointers and positions valid. Equality tries the shared source first and compares station
 * contents only when the sources differ.
 */
#include "app/StationList.h"

#include <algorithm>
#include <numeric>

namespace tolvane {

// source_ is declared before positions_ and so is ready when its size is read. Three stations give
// positions 0, 1, 2.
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
    // The sizes already match, so b's range is long enough for this form.
    return std::equal(a.begin(), a.end(), b.begin());
}

StationsByID::StationsByID(std::shared_ptr<const std::vector<Station>> source) : source_(std::move(source)) {
    if (!source_) return;
    index_.reserve(source_->size());
    // An identifier already present is left alone: A, B, A gives two entries, A pointing at the
    // first.
    for (const Station& station : *source_) index_.try_emplace(station.id, &station);
}

bool operator==(const StationsByID& a, const StationsByID& b) {
    if (a.source_ == b.source_) return true;
    if (a.size() != b.size()) return false;
    // Over equal lists the indexes are equal; the lookup below settles the rest.
    if (a.source_ && b.source_ && *a.source_ == *b.source_) return true;
    // Sizes match and identifiers are unique, so finding each of a's in b leaves no extras in b.
    for (const auto& [id, station] : a.index_) {
        const Station* other = b.find(id);
        if (other == nullptr || !(*other == *station)) return false;
    }
    return true;
}

}  // namespace tolvane
