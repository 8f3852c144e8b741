#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kit/query/StationFilter.h"
#include "kit/station/Station.h"

namespace tolvane {

// A built-in way into the catalog by mood: a station belongs to a board when it carries any of
// the board's tags and its last check succeeded.
struct MoodBoard {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string symbol;
    std::vector<uint32_t> colors;  // 0xRRGGBB; the card is a gradient from the first to the second
    std::vector<std::string> tags;

    // Looks up an English text (the localisation key) in the application's translations; the
    // English text itself is the answer when there is no translation.
    using Translate = std::function<std::string(const std::string& english)>;

    // The ten boards in their fixed order, with titles and subtitles translated afresh.
    static std::vector<MoodBoard> all(const Translate& translate = {});

    StationFilter filter() const;
    std::vector<Station> stations(const std::vector<Station>& stations, const TextSet& excluding,
                                  bool hideExplicit) const;

    friend bool operator==(const MoodBoard&, const MoodBoard&) = default;
};

// How many stations each board's query would list among `stations`, by board id, counted in one
// pass: each distinct tag is looked up once against every board's words.
using BoardCounts = std::map<std::string, int64_t, std::less<>>;
BoardCounts boardCounts(const std::vector<Station>& stations, bool hideExplicit);

// Tags that say nothing about the music; the top tags skip them.
const std::unordered_set<std::string>& genericTags();

struct TopTag {
    std::string tag;
    int64_t count = 0;

    friend bool operator==(const TopTag&, const TopTag&) = default;
};

// The most frequent tags of the working stations (without explicit ones when hidden), at most
// `limit` long, highest count first, then by tag.
std::vector<TopTag> topTags(const std::vector<Station>& stations, size_t limit, bool hideExplicit);

}  // namespace tolvane

template <>
struct std::hash<tolvane::MoodBoard> {
    size_t operator()(const tolvane::MoodBoard& board) const noexcept;
};
