#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/base/Text.h"
#include "kit/query/StationFilter.h"
#include "kit/station/Station.h"

namespace tolvane {

// Texts numbered in the order they were first added; canonically equivalent texts share a number.
class TextIds {
public:
    static constexpr uint32_t none = UINT32_MAX;

    TextIds() = default;
    TextIds(const TextIds& other);
    TextIds& operator=(const TextIds& other);
    TextIds(TextIds&&) noexcept = default;
    TextIds& operator=(TextIds&&) noexcept = default;

    uint32_t add(std::string_view text);
    // The text's number, or `none` when it was never added.
    uint32_t find(std::string_view text) const;
    size_t size() const { return ids_.size(); }
    // The text first added with the number `id` (< size()).
    std::string_view text(uint32_t id) const { return texts_[id]; }

private:
    std::unordered_map<std::string, uint32_t, text::CanonicalHash, text::CanonicalEqual> ids_;
    std::vector<std::string_view> texts_;  // the map's own keys, by number
};

// The numbers a predicate compares instead of texts.
struct StationVocabulary {
    TextIds codecFamilies;  // as Codec::family names them
    TextIds countries;      // upper-case country codes
    TextIds languages;      // lower-case language names
    TextIds tags;           // stations' tags as they are written
};

// What a filter's rules read of a station, its texts numbered in a vocabulary.
struct StationFacts {
    std::string_view searchKey;
    std::span<const std::string> tags;
    // The same tags numbered in the vocabulary's `tags`, where it has any.
    std::span<const uint32_t> tagIds;
    std::span<const uint32_t> languages;
    int64_t bitrate = 0;
    int64_t clickTrend = 0;
    uint32_t codecFamily = TextIds::none;
    uint32_t country = TextIds::none;
    bool lastCheckOK = false;
    bool https = false;
    bool hls = false;
};

// A StationFilter compiled for testing many stations: the one place its rules are written. The
// search text is split into tokens, longest (likely rarest) first; the sets become tables of
// numbers.
class StationPredicate {
public:
    // Numbers texts with the filter's own values, for testing whole stations.
    explicit StationPredicate(const StationFilter& filter);
    // Numbers texts with a catalog's vocabulary, for testing facts numbered in it.
    StationPredicate(const StationFilter& filter, const StationVocabulary& vocabulary);

    // Only for a predicate numbered with the filter's own values.
    bool matches(const Station& station) const;
    // `tokensFound`: how many leading tokens the caller already found in the search key.
    bool matches(const StationFacts& facts, size_t tokensFound = 0) const;

    std::span<const std::string> tokens() const { return tokens_; }

private:
    // Which numbers a filter set admits; inactive for an empty set.
    struct Admitted {
        bool active = false;
        std::vector<char> ids;

        Admitted() = default;
        Admitted(const TextSet& set, const TextIds& vocabulary);
        bool admits(uint32_t id) const { return id < ids.size() && ids[id] != 0; }
    };

    void compile(const StationFilter& filter, const StationVocabulary& vocabulary);
    void compileTagWords(const TextIds& tags);

    std::vector<std::string> tokens_;
    std::vector<std::string> tags_;
    std::vector<std::string> anyTags_;
    Admitted codecs_;
    Admitted countries_;
    Admitted languages_;
    // Where the vocabulary numbers tags: for each of its tags, bit k set when the tag carries word
    // k of the tag rules (the required words, then the alternatives), so that each tag is read once
    // per query rather than once per station. Empty when the words are looked for in the texts.
    std::vector<uint64_t> tagWordBits_;
    uint64_t requiredTagBits_ = 0;
    uint64_t anyTagBits_ = 0;
    std::optional<int64_t> minBitrate_;
    std::optional<int64_t> maxBitrate_;
    bool httpsOnly_ = false;
    bool hlsOnly_ = false;
    bool workingOnly_ = false;
    bool popularNow_ = false;
    std::optional<StationVocabulary> ownVocabulary_;
};

}  // namespace tolvane
