#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

#include "kit/base/Text.h"
#include "kit/station/Station.h"

namespace tolvane {

// A set of texts in which canonically equivalent texts are one entry.
using TextSet = std::unordered_set<std::string, text::CanonicalHash, text::CanonicalEqual>;
bool sameTexts(const TextSet& a, const TextSet& b);

// What a station list shows. Every criterion but workingOnly selects nothing out at its default;
// the default filter is the unfiltered state of the program.
struct StationFilter {
    std::string text;   // every search token must occur in the station's search key
    TextSet tags;       // tags a station must all carry (as whole words)
    TextSet anyTags;    // tags of which a station must carry one
    TextSet countries;  // upper-case country codes
    TextSet languages;  // lower-case language names
    std::optional<int64_t> minBitrate;
    std::optional<int64_t> maxBitrate;  // a station of unknown (0) bitrate fails any upper bound
    TextSet codecs;                     // codec families as Codec::family names them
    bool httpsOnly = false;
    bool hlsOnly = false;
    bool workingOnly = true;
    bool popularNow = false;

    // The filter badge: one per tag, country, language and codec; one for anyTags, one for the
    // bitrate bounds, one per switched-on flag, and one when workingOnly is off. `text` never counts.
    int64_t activeCount() const;
    bool isEmpty() const { return text.empty() && activeCount() == 0; }
    // Callers that test many stations compile the filter once into a StationPredicate.
    bool matches(const Station& station) const;

    friend bool operator==(const StationFilter& a, const StationFilter& b);
};

// JSON form: an object with all twelve keys (the bitrate bounds left out when they hold nothing;
// sets as arrays of text). Reading is strict: a missing or mistyped key throws
// nlohmann::json::exception; a bound that is absent or null holds nothing.
void to_json(nlohmann::json& j, const StationFilter& filter);
void from_json(const nlohmann::json& j, StationFilter& filter);

}  // namespace tolvane

template <>
struct std::hash<tolvane::StationFilter> {
    size_t operator()(const tolvane::StationFilter& f) const;
};
