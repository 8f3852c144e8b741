#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/base/Text.h"
#include "kit/station/Station.h"

namespace tolvane {

// A list of stations that shares the stations it shows: positions into a list kept alive by every
// copy. Building one over the catalog copies no station, so a new list of 10,000 is cheap, and a
// view may keep a copy of it without copying stations.
class StationList {
public:
    using value_type = Station;
    using size_type = size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Station;
        using difference_type = std::ptrdiff_t;
        using pointer = const Station*;
        using reference = const Station&;

        const_iterator() = default;
        const_iterator(const Station* stations, const uint32_t* position)
            : stations_(stations), position_(position) {}

        reference operator*() const { return stations_[*position_]; }
        pointer operator->() const { return &stations_[*position_]; }
        reference operator[](difference_type n) const { return stations_[position_[n]]; }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++position_;
            return old;
        }
        const_iterator& operator--() {
            --position_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --position_;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            position_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            position_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.position_ - b.position_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.position_ <=> b.position_;
        }

    private:
        const Station* stations_ = nullptr;
        const uint32_t* position_ = nullptr;
    };
    using iterator = const_iterator;

    StationList() = default;
    // A list of its own stations, in their order.
    explicit StationList(std::vector<Station> stations);
    // The stations of `source` at `positions`, in that order; each position must be in range.
    StationList(std::shared_ptr<const std::vector<Station>> source, std::vector<uint32_t> positions);

    size_t size() const { return positions_.size(); }
    bool empty() const { return positions_.empty(); }
    const Station& operator[](size_t i) const { return (*source_)[positions_[i]]; }
    const Station& front() const { return (*this)[0]; }
    const Station& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {data(), positions_.data()}; }
    const_iterator end() const { return {data(), positions_.data() + positions_.size()}; }

    std::vector<Station> toVector() const { return {begin(), end()}; }

    // The same stations in the same order; lists over the same source compare by position alone.
    friend bool operator==(const StationList& a, const StationList& b);

private:
    const Station* data() const { return source_ ? source_->data() : nullptr; }

    std::shared_ptr<const std::vector<Station>> source_;
    std::vector<uint32_t> positions_;
};

// Stations by identifier, the first of a duplicated identifier winning, pointing into the list it
// was built over and keeps alive: indexing the catalog copies no station.
class StationsByID {
public:
    StationsByID() = default;
    explicit StationsByID(std::shared_ptr<const std::vector<Station>> source);

    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    // The station with the identifier `id` (canonically equal), or null.
    const Station* find(std::string_view id) const {
        const auto it = index_.find(id);
        return it == index_.end() ? nullptr : it->second;
    }

    // Made over exactly this list (not a copy of it).
    bool isOver(const std::vector<Station>& stations) const { return source_.get() == &stations; }

    // The same identifiers with equal stations.
    friend bool operator==(const StationsByID& a, const StationsByID& b);

private:
    std::shared_ptr<const std::vector<Station>> source_;
    std::unordered_map<std::string_view, const Station*, text::CanonicalHash, text::CanonicalEqual> index_;
};

}  // namespace tolvane
