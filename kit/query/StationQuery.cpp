/*
 * Filters and orders stations by working on positions into the list, so that stations are copied
 * or moved only once the order is settled. Each sort is reduced to one unsigned integer per
 * station, and orderByKeys sorts those with a fixed tie-break. The free functions compute their
 * keys anew on each call. Index::run instead tests the numbered facts that Data's constructor
 * builds, then walks a cached order of the whole catalog, sorting the kept stations themselves
 * only for distances. The cached parts are built behind once flags, so the method that fills a
 * buffer must be called before that buffer is read.
 */
#include "kit/query/StationQuery.h"

#include <string.h>  // memmem

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/base/NameCollator.h"
#include "kit/base/Text.h"
#include "kit/query/StationPredicate.h"
#include "kit/station/Codec.h"

namespace tolvane::StationQuery {
namespace {

// Order-preserving maps to unsigned keys, so that every sort compares plain integers.
uint64_t integerKey(int64_t v) {
    // Flipping the sign bit moves the negative half below the positive one: the smallest int64_t
    // becomes 0, -1 becomes 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
    return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63);
}

// A NaN distance becomes +infinity: it must sort as infinitely far, never break the ordering.
uint64_t distanceKey(double d) {
    if (std::isnan(d)) d = std::numeric_limits<double>::infinity();
    uint64_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &d, sizeof bits);
    // IEEE bit patterns grow with magnitude. Negative values are therefore inverted whole, which
    // reverses their order and clears the top bit, while the others get the top bit set and land
    // above them.
    return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

// The bits of +infinity are 0x7FF0000000000000, and distanceKey sets the top bit. Stations that
// cannot be measured thus tie with those whose distance is NaN.
constexpr uint64_t infinitelyFar = 0xFFF0000000000000ULL;  // distanceKey(+inf)

// Key 0 is also what integerKey gives for the smallest int64_t, so no date sorts below a missing
// one. Missing dates come first in ascending order and last in descending order.
uint64_t dateKey(const std::optional<Date>& d) {
    // A missing date stands for the most distant past.
    return d ? integerKey(d->time_since_epoch().count()) : 0;
}

// The primary key is inverted for a descending order. Ties always go to the higher click count,
// then to more votes, then to the earlier position, which makes the unstable sort below stable.
struct SortRecord {
    uint64_t primary;
    // Clicks and votes are stored inverted, so that a plain ascending comparison puts the higher
    // count first.
    uint64_t clicks;
    uint64_t votes;
    uint32_t position;
};

// Reorders `positions` in place. `primary` runs parallel to `positions`, not to `stations`:
// primary[k] is the key of stations[positions[k]].
void orderByKeys(std::vector<uint32_t>& positions, std::span<const uint64_t> primary, bool ascending,
                 std::span<const Station> stations) {
    std::vector<SortRecord> records(positions.size());
    for (size_t k = 0; k < positions.size(); ++k) {
        const Station& s = stations[positions[k]];
        // Inverting a key reverses its order, since ~a < ~b exactly when a > b. Only the primary
        // key depends on the direction; reversing the sorted list instead would also turn the ties
        // around.
        records[k] = SortRecord{ascending ? primary[k] : ~primary[k], ~integerKey(s.clickCount),
                                ~integerKey(s.votes), positions[k]};
    }
    std::sort(records.begin(), records.end(), [](const SortRecord& a, const SortRecord& b) {
        if (a.primary != b.primary) return a.primary < b.primary;
        if (a.clicks != b.clicks) return a.clicks < b.clicks;
        if (a.votes != b.votes) return a.votes < b.votes;
        // Positions differ between stations, so no two records compare equal and the result is
        // fully determined.
        return a.position < b.position;
    });
    for (size_t k = 0; k < positions.size(); ++k) positions[k] = records[k].position;
}

// Dense ranks of the names in collation order: equal names get equal ranks, so that a sort by
// rank is a sort by name in which names of equal order tie. Each name's sort key is computed once.
template <typename NameAt>
std::vector<uint32_t> nameRanks(size_t count, NameAt nameAt) {
    std::vector<uint32_t> ranks(count);
    if (count == 0) return ranks;
    // The sort keys lie back to back in one string, key k filling the bytes from offsets[k] up to
    // offsets[k + 1], which avoids an allocation per name.
    NameCollator collator;
    std::string keys;
    std::vector<uint32_t> offsets(count + 1, 0);
    for (size_t k = 0; k < count; ++k) {
        collator.appendSortKey(nameAt(k), keys);
        offsets[k + 1] = static_cast<uint32_t>(keys.size());
    }
    // The view is made afresh on each call, after the buffer has stopped growing, so no view can
    // dangle from a reallocation.
    const auto keyAt = [&](uint32_t k) {
        return std::string_view(keys).substr(offsets[k], offsets[k + 1] - offsets[k]);
    };
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Names with equal keys may come out in either order here; they share a rank, so it makes no
    // difference.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keyAt(a) < keyAt(b); });
    uint32_t rank = 0;
    for (size_t k = 0; k < count; ++k) {
        // The rank rises only where the key changes: sorted keys A, A, B give ranks 0, 0, 1.
        if (k > 0 && keyAt(order[k]) != keyAt(order[k - 1])) ++rank;
        ranks[order[k]] = rank;
    }
    return ranks;
}

// Where a station is measured to: its own placed position, else its country's centroid.
std::optional<Coordinate> measuredPoint(const Station& s, const CountryCentroids& centroids) {
    if (auto p = Geo::position(s)) return p;
    // Without a country code, or with a country that has no centroid, there is no point at all.
    // The callers then treat the station as infinitely far.
    if (s.countryCode.empty()) return std::nullopt;
    const auto it = centroids.find(s.countryCode);
    if (it == centroids.end()) return std::nullopt;
    return it->second;
}

// Primary keys of the stations at `positions`, for the sort's ascending direction.
std::vector<uint64_t> primaryKeys(std::span<const Station> stations, std::span<const uint32_t> positions,
                                  StationSort sort, const std::optional<Coordinate>& near,
                                  const CountryCentroids& centroids) {
    // The result runs parallel to `positions`. The zeros matter for nearMe without a point: all
    // keys stay equal and the tie-break decides alone.
    std::vector<uint64_t> keys(positions.size(), 0);
    const auto each = [&](auto keyOf) {
        for (size_t k = 0; k < positions.size(); ++k) keys[k] = keyOf(stations[positions[k]]);
    };
    switch (sort) {
        case StationSort::popularity:
            each([](const Station& s) { return integerKey(s.clickCount); });
            break;
        case StationSort::trending:
            each([](const Station& s) { return integerKey(s.clickTrend); });
            break;
        case StationSort::votes:
            each([](const Station& s) { return integerKey(s.votes); });
            break;
        case StationSort::bitrate:
            each([](const Station& s) { return integerKey(s.bitrate); });
            break;
        case StationSort::recent:
            each([](const Station& s) { return dateKey(s.lastChange); });
            break;
        case StationSort::name: {
            // Ranks count only among the names at `positions`, so they can't be compared with
            // ranks from another call.
            const auto ranks = nameRanks(
                positions.size(), [&](size_t k) -> std::string_view { return stations[positions[k]].name; });
            std::copy(ranks.begin(), ranks.end(), keys.begin());
            break;
        }
        case StationSort::nearMe:
            if (!near) break;  // the tie-break alone
            each([&](const Station& s) {
                const auto point = measuredPoint(s, centroids);
                return point ? distanceKey(near->distance(*point)) : infinitelyFar;
            });
            break;
    }
    return keys;
}

bool sortsAscending(StationSort sort, std::optional<bool> ascending) {
    return ascending.value_or(defaultAscending(sort));
}

// Moves the stations whose folded names begin with the folded search text to the front, each part
// keeping its order.
template <typename FoldedNameAt>
void boostNames(std::vector<uint32_t>& positions, std::string_view searchText, FoldedNameAt foldedNameAt) {
    // An empty folded text is a prefix of every name, in which case the partition leaves the order
    // as it was.
    const std::string folded = Search::fold(searchText);
    std::stable_partition(positions.begin(), positions.end(),
                          [&](uint32_t p) { return foldedNameAt(p).starts_with(folded); });
}

}  // namespace

// Sorts positions first and moves each station once at the end, rather than moving whole stations
// during the sort.
void sort(std::vector<Station>& stations, StationSort sort, std::optional<bool> ascending,
          const std::optional<Coordinate>& near, const CountryCentroids& centroids) {
    std::vector<uint32_t> positions(stations.size());
    std::iota(positions.begin(), positions.end(), 0);
    const auto keys = primaryKeys(stations, positions, sort, near, centroids);
    // Both the keys and the tie-break read the stations, so the order must be complete before the
    // loop below moves them out.
    orderByKeys(positions, keys, sortsAscending(sort, ascending), stations);
    std::vector<Station> ordered;
    ordered.reserve(stations.size());
    // `positions` is a permutation, so each station is moved from exactly once.
    for (uint32_t p : positions) ordered.push_back(std::move(stations[p]));
    stations.swap(ordered);
}

// Keeps positions in list order, sorts them, then applies the name boost, and copies stations only
// for the final result.
std::vector<Station> run(std::span<const Station> stations, const StationFilter& filter, StationSort sort,
                         std::optional<bool> ascending, const std::optional<Coordinate>& near,
                         const TextSet& excluding, bool hideExplicit) {
    const StationPredicate predicate(filter);
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        if (!excluding.empty() && excluding.contains(s.id)) continue;
        if (hideExplicit && s.isExplicit()) continue;
        if (predicate.matches(s)) kept.push_back(i);
    }
    // Centroids come from the whole list, not from the kept stations, so a filter does not shift
    // the point a country is measured to. Other sorts do not read them.
    const CountryCentroids centroids =
        sort == StationSort::nearMe ? Geo::countryCentroids(stations) : CountryCentroids{};
    const auto keys = primaryKeys(stations, kept, sort, near, centroids);
    orderByKeys(kept, keys, sortsAscending(sort, ascending), stations);
    // The boost must follow the sort, because it relies on the order already within each part. It
    // applies to popularity in either direction.
    if (!filter.text.empty() && sort == StationSort::popularity) {
        // The map owns the folded strings, which keeps the views handed to boostNames valid. It
        // holds an entry for every kept position, so at() finds each one.
        std::unordered_map<uint32_t, std::string> folded;
        for (uint32_t p : kept) folded.emplace(p, Search::fold(stations[p].name));
        boostNames(kept, filter.text, [&](uint32_t p) -> std::string_view { return folded.at(p); });
    }
    std::vector<Station> out;
    out.reserve(kept.size());
    for (uint32_t p : kept) out.push_back(stations[p]);
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A station's place for the Near Me order: a position with its latitude's cosine, or none.
struct MeasuredPoint {
    double latitude;
    double longitude;
    // Kept with the point so that a query computes a cosine only for its own location, not for
    // every station.
    double cosLatitude;
    // When false, the other fields are zeros that must not be read as a place.
    bool valid;
};

}  // namespace

// The facts hold views into the stations' tags and into the buffers below, so neither may change
// after construction. Index holds this struct by pointer, so moving an Index leaves it in place;
// the once flags could not be moved anyway.
struct Index::Data {
    // Empty when the index was made from a span, whose stations the caller keeps alive.
    std::shared_ptr<const std::vector<Station>> owner;
    std::span<const Station> stations;
    StationVocabulary vocabulary;
    std::vector<StationFacts> facts;
    std::vector<char> isExplicit;
    // All stations' language numbers in one array, of which each station's facts view a slice;
    // tagIds works the same way.
    std::vector<uint32_t> languageIds;
    std::vector<uint32_t> tagIds;
    std::string searchKeys;  // every station's search key, back to back
    // Where each station's key ends in searchKeys. A key begins where the previous one ends, the
    // first at 0.
    std::vector<size_t> keyEnds;

    std::once_flag namesOnce;
    std::vector<uint32_t> nameRank;
    std::once_flag centroidsOnce;
    CountryCentroids centroids;
    std::vector<MeasuredPoint> measured;
    std::once_flag foldedOnce;
    std::string foldedNames;
    std::vector<size_t> foldedOffsets;
    // The whole catalog in each order and direction but nearMe's, built on first use.
    std::array<std::once_flag, 2 * stationSortAllCases.size()> ordersOnce;
    // Two slots per sort, descending then ascending; see order() for the numbering.
    std::array<std::vector<uint32_t>, 2 * stationSortAllCases.size()> orders;
    // Each station's place in the tie-break order.
    std::once_flag tieOnce;
    // Indexed by station position: 0 for the station that wins every tie.
    std::vector<uint32_t> tieRank;
    // Each station's identifier hashed as the sets of identifiers hash it.
    std::vector<size_t> idHash;

    explicit Data(std::span<const Station> s) : stations(s) {
        // Numbering the tags, numbering the languages, gathering the search keys, and reading the
        // addresses with hashing the identifiers each take about as long as the rest together and
        // touch nothing else, so they are done beside it.
        std::vector<uint32_t> tagsBegin(s.size() + 1);
        // The task fills tagsBegin by reference. That array is declared before the future, so if
        // the constructor throws, the future's destructor waits for a running task before the
        // array goes away.
        auto tagsNumbered = std::async([this, s, &tagsBegin] {
            for (size_t i = 0; i < s.size(); ++i) {
                tagsBegin[i] = static_cast<uint32_t>(tagIds.size());
                for (const std::string& t : s[i].tags) tagIds.push_back(vocabulary.tags.add(t));
            }
            tagsBegin[s.size()] = static_cast<uint32_t>(tagIds.size());
        });
        std::vector<uint32_t> languagesBegin(s.size() + 1);
        // Touches only languageIds, languagesBegin and the languages vocabulary, so it needs no
        // lock against the other tasks.
        auto languagesNumbered = std::async([this, s, &languagesBegin] {
            for (size_t i = 0; i < s.size(); ++i) {
                languagesBegin[i] = static_cast<uint32_t>(languageIds.size());
                for (const std::string& l : s[i].languages)
                    languageIds.push_back(vocabulary.languages.add(l));
            }
            languagesBegin[s.size()] = static_cast<uint32_t>(languageIds.size());
        });
        auto keysGathered = std::async([this, s] {
            size_t keyBytes = 0;
            for (const Station& st : s) keyBytes += st.searchKey().size();
            searchKeys.reserve(keyBytes);
            keyEnds.resize(s.size());
            for (size_t i = 0; i < s.size(); ++i) {
                searchKeys.append(s[i].searchKey());
                keyEnds[i] = searchKeys.size();
            }
        });
        // The task writes here rather than into `facts`, which this thread is resizing and filling
        // at the same time.
        std::vector<char> https(s.size());
        auto addressesRead = std::async([this, s, &https] {
            idHash.reserve(s.size());
            for (size_t i = 0; i < s.size(); ++i) {
                https[i] = s[i].isHTTPS();
                idHash.push_back(text::CanonicalHash{}(s[i].id));
            }
        });
        facts.resize(s.size());
        isExplicit.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const Station& st = s[i];
            StationFacts& f = facts[i];
            // A view of the station's own tags, not a copy.
            f.tags = st.tags;
            f.bitrate = st.bitrate;
            f.clickTrend = st.clickTrend;
            f.codecFamily = vocabulary.codecFamilies.add(Codec::family(st.codec));
            f.country = vocabulary.countries.add(st.countryCode);
            f.lastCheckOK = st.lastCheckOK;
            f.hls = st.hls;
            isExplicit[i] = st.isExplicit();
        }
        // get() waits for a task, or runs it now if the library deferred it, and rethrows what it
        // threw. All four must finish before the loop below reads their results.
        tagsNumbered.get();
        languagesNumbered.get();
        keysGathered.get();
        addressesRead.get();
        // The buffers are complete: views into them stay valid.
        for (size_t i = 0; i < s.size(); ++i) {
            // With ends 5 and 9, the second station's key is the 4 bytes starting at 5.
            const size_t keyBegin = i == 0 ? 0 : keyEnds[i - 1];
            facts[i].searchKey = std::string_view(searchKeys).substr(keyBegin, keyEnds[i] - keyBegin);
            facts[i].languages = std::span<const uint32_t>(languageIds)
                                     .subspan(languagesBegin[i], languagesBegin[i + 1] - languagesBegin[i]);
            facts[i].https = https[i] != 0;
            facts[i].tagIds =
                std::span<const uint32_t>(tagIds).subspan(tagsBegin[i], tagsBegin[i + 1] - tagsBegin[i]);
        }
    }

    const std::vector<uint32_t>& names() {
        // Concurrent first callers wait until the ranks are ready, and if building throws, a later
        // call tries again. The vector is not changed afterwards, so the returned reference stays
        // good.
        std::call_once(namesOnce, [this] {
            nameRank =
                nameRanks(stations.size(), [this](size_t k) -> std::string_view { return stations[k].name; });
        });
        return nameRank;
    }

    const std::vector<uint32_t>& order(StationSort sort, bool ascending) {
        // A sort with the value 3 uses slot 6 descending and slot 7 ascending. This needs the enum
        // values to run from 0 without gaps.
        const size_t slot = 2 * static_cast<size_t>(sort) + (ascending ? 1 : 0);
        std::call_once(ordersOnce[slot], [&] {
            std::vector<uint32_t> all(stations.size());
            std::iota(all.begin(), all.end(), 0);
            std::vector<uint64_t> keys;
            if (sort == StationSort::name) {
                // The ranks have a once flag of their own, so they can be built inside this one,
                // and both directions share them.
                const auto& ranks = names();
                keys.assign(ranks.begin(), ranks.end());
            } else {
                keys = primaryKeys(stations, all, sort, std::nullopt, CountryCentroids{});
            }
            orderByKeys(all, keys, ascending, stations);
            orders[slot] = std::move(all);
        });
        return orders[slot];
    }

    // Reorders `kept` by distance, comparing one precomputed tie rank where orderByKeys compares
    // clicks, votes and position.
    void orderByDistance(std::vector<uint32_t>& kept, const Coordinate& near, bool ascending) {
        prepareCentroids();
        std::call_once(tieOnce, [this] {
            // In descending popularity the primary key is the click count itself, so this order is
            // exactly the tie-break order.
            const auto& byTieBreak = order(StationSort::popularity, false);
            tieRank.resize(byTieBreak.size());
            // Inverts the permutation: an order of 2, 0, 1 gives station 2 rank 0, station 0 rank
            // 1 and station 1 rank 2.
            for (size_t k = 0; k < byTieBreak.size(); ++k) tieRank[byTieBreak[k]] = static_cast<uint32_t>(k);
        });
        struct Record {
            uint64_t distance;
            uint32_t tieRank;
            uint32_t position;
        };
        std::vector<Record> records(kept.size());
        const double cosNear = std::cos(near.latitude * degreesToRadians);
        for (size_t k = 0; k < kept.size(); ++k) {
            const MeasuredPoint& m = measured[kept[k]];
            const uint64_t key =
                m.valid ? distanceKey(haversineKilometres(near.latitude, near.longitude, cosNear, m.latitude,
                                                          m.longitude, m.cosLatitude))
                        : infinitelyFar;
            // Only the distance is inverted for a descending order. Stations that cannot be
            // measured then come first instead of last.
            records[k] = Record{ascending ? key : ~key, tieRank[kept[k]], kept[k]};
        }
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return a.distance != b.distance ? a.distance < b.distance : a.tieRank < b.tieRank;
        });
        for (size_t k = 0; k < kept.size(); ++k) kept[k] = records[k].position;
    }

    void prepareCentroids() {
        std::call_once(centroidsOnce, [this] {
            // The centroids must be complete before the loop, where measuredPoint falls back on
            // them.
            centroids = Geo::countryCentroids(stations);
            measured.resize(stations.size());
            for (size_t i = 0; i < stations.size(); ++i) {
                const auto p = measuredPoint(stations[i], centroids);
                measured[i] = p ? MeasuredPoint{p->latitude, p->longitude,
                                                std::cos(p->latitude * degreesToRadians), true}
                                : MeasuredPoint{0, 0, 0, false};
            }
        });
    }

    void prepareFoldedNames() {
        std::call_once(foldedOnce, [this] {
            foldedOffsets.reserve(stations.size() + 1);
            // The leading 0 lets foldedName take the difference of two neighbouring offsets for
            // the first station too.
            foldedOffsets.push_back(0);
            for (const Station& s : stations) {
                foldedNames += Search::fold(s.name);
                foldedOffsets.push_back(foldedNames.size());
            }
        });
    }

    // Valid only after prepareFoldedNames().
    std::string_view foldedName(uint32_t i) const {
        return std::string_view(foldedNames)
            .substr(foldedOffsets[i], foldedOffsets[i + 1] - foldedOffsets[i]);
    }

    // Stations whose search key holds `token`, in order, found by scanning all keys at once.
    std::vector<uint32_t> containing(std::string_view token) const {
        // Positions are added in ascending order and at most once each, which Index::run relies on
        // when it compares counts.
        std::vector<uint32_t> found;
        const char* base = searchKeys.data();
        const size_t total = searchKeys.size();
        size_t from = 0;
        uint32_t station = 0;
        while (from < total && station < keyEnds.size()) {
            const void* hit = memmem(base + from, total - from, token.data(), token.size());
            if (!hit) break;
            // Hits move only forward, so `station` never has to go back. A hit starts before the
            // last key's end, so the loop below stops within range, and it passes over stations
            // with empty keys.
            const size_t at = static_cast<const char*>(hit) - base;
            while (keyEnds[station] <= at) ++station;
            if (at + token.size() <= keyEnds[station]) {
                found.push_back(station);
                // One hit is enough, so the scan goes on at the next station's key.
                from = keyEnds[station];
                ++station;
            } else {
                // With the keys "abc" and "cab" the buffer is "abccab". The token "cc" is hit at 2
                // and would end at 4, past the first key's end at 3, so it belongs to neither
                // station. Advancing by a single byte misses no overlapping hit.
                from = at + 1;  // the hit runs into the next station's key
            }
        }
        return found;
    }
};

Index::Index(std::span<const Station> stations) : d_(std::make_unique<Data>(stations)) {}

// A null pointer gives an index of no stations.
Index::Index(std::shared_ptr<const std::vector<Station>> stations)
    : d_(std::make_unique<Data>(stations ? std::span<const Station>(*stations)
                                         : std::span<const Station>())) {
    // Moving the pointer leaves the vector where it is, so the views that Data has already taken
    // stay valid.
    d_->owner = std::move(stations);
}

// The destructor and the moves are defined here because unique_ptr needs the complete Data type,
// which the header only declares.
Index::~Index() = default;
Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;

std::span<const Station> Index::stations() const {
    return d_->stations;
}

// The reference lives as long as this index's data.
const CountryCentroids& Index::countryCentroids() const {
    d_->prepareCentroids();
    return d_->centroids;
}

// Copies in the order given; each position must be below stations().size().
std::vector<Station> Index::stationsAt(std::span<const uint32_t> positions) const {
    std::vector<Station> out;
    out.reserve(positions.size());
    for (uint32_t p : positions) out.push_back(d_->stations[p]);
    return out;
}

std::vector<uint32_t> Index::run(const StationFilter& filter, StationSort sort, std::optional<bool> ascending,
                                 const std::optional<Coordinate>& near, const TextSet& excluding,
                                 bool hideExplicit) const {
    // The constness of this method does not reach through the pointer, which lets a query fill the
    // lazy caches behind their once flags.
    Data& d = *d_;
    const auto& stations = d.stations;

    // The filter must be numbered with the same vocabulary as the facts, or the ids compared would
    // mean different texts.
    const StationPredicate predicate(filter, d.vocabulary);
    // The longest token is likely the rarest: scan all keys for it, then test the rest per station.
    const auto tokens = predicate.tokens();
    std::vector<uint32_t> candidates;
    if (!tokens.empty()) candidates = d.containing(tokens.front());
    const bool allStations = tokens.empty();
    const size_t candidateCount = allStations ? stations.size() : candidates.size();
    // Tells matches() that the scan already found the first token, so it need not be searched for
    // again.
    const size_t tokensFound = allStations ? 0 : 1;

    // The few excluded identifiers by their hashes: only a station whose hash is among them is
    // looked up in the set.
    std::vector<size_t> excludedHashes;
    for (const std::string& id : excluding) excludedHashes.push_back(text::CanonicalHash{}(id));
    std::sort(excludedHashes.begin(), excludedHashes.end());
    // A hash among the excluded ones may be a coincidence, so the set has the final word; a hash
    // not among them settles the matter without a lookup.
    const auto excluded = [&](uint32_t i) {
        return !excluding.empty() &&
               std::binary_search(excludedHashes.begin(), excludedHashes.end(), d.idHash[i]) &&
               excluding.contains(stations[i].id);
    };

    std::vector<uint32_t> kept;
    kept.reserve(candidateCount);
    for (size_t k = 0; k < candidateCount; ++k) {
        const uint32_t i = allStations ? static_cast<uint32_t>(k) : candidates[k];
        if (hideExplicit && d.isExplicit[i]) continue;
        if (!predicate.matches(d.facts[i], tokensFound)) continue;
        if (excluded(i)) continue;
        kept.push_back(i);
    }

    if (sort == StationSort::nearMe && near) {
        d.orderByDistance(kept, *near, sortsAscending(sort, ascending));
    } else {
        // Every other order is the same for every query: walk the catalog's cached order and
        // keep what the filter let through. nearMe without a point is the tie-break order,
        // which is the descending popularity order.
        const auto& order = sort == StationSort::nearMe ? d.order(StationSort::popularity, false)
                                                        : d.order(sort, sortsAscending(sort, ascending));
        // Positions in `kept` are distinct, so equal counts mean that nothing was filtered out.
        if (kept.size() == stations.size()) {
            kept = order;
        } else {
            // The marks are taken before `kept` is overwritten. For an order of 2, 0, 3, 1 and
            // kept stations 1 and 2, the walk writes 2, 1. The order holds every station once, so
            // it refills `kept` exactly, in time linear in the catalog and without a sort.
            std::vector<char> isKept(stations.size(), 0);
            for (uint32_t i : kept) isKept[i] = 1;
            size_t k = 0;
            for (uint32_t i : order) {
                if (isKept[i]) kept[k++] = i;
            }
        }
    }

    if (!filter.text.empty() && sort == StationSort::popularity) {
        // Must come first, because foldedName reads the buffers this fills.
        d.prepareFoldedNames();
        boostNames(kept, filter.text, [&d](uint32_t p) { return d.foldedName(p); });
    }
    return kept;
}

}  // namespace tolvane::StationQuery
