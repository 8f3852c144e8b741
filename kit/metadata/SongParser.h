#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/metadata/Song.h"

// Turns the timed metadata of a stream into a Song, or into nothing when it announces no real
// song (placeholders, adverts, jingles, web addresses, the station's own name).
namespace tolvane::SongParser {

// Tried in this order; the first one found splits "artist<sep>title".
inline constexpr std::array<std::string_view, 4> separators{" - ", " \u2013 ", " \u2014 ", " ~ "};

// Placeholder texts, compared with the folded text.
inline constexpr std::array<std::string_view, 16> junkWords{
    "unknown",    "advert",     "advertisement", "adbreak",  "ad break", "commercial", "commercial break",
    "spot block", "station id", "jingle",        "untitled", "n/a",      "null",       "undefined",
    "live",       "on air"};

// Longest artist or title kept, in characters (code points); a longer text is cut at a boundary
// between user-perceived characters.
inline constexpr size_t maxTextLength = 1000;

// One timed-metadata item: (identifier, value), e.g. ("icy/StreamTitle", "Artist - Title").
using Item = std::pair<std::string, std::string>;

// The song of one batch of items in delivery order. A usable ICY stream title wins at once.
std::optional<Song> song(const std::vector<Item>& items, std::optional<std::string_view> stationName);
std::optional<Song> splitTitle(std::string_view title, std::optional<std::string_view> stationName);
// Trims, turns control characters into spaces, cuts to maxTextLength, drops junk and a title that
// only repeats the station's name.
std::optional<Song> make(std::optional<std::string_view> artist, std::optional<std::string_view> title,
                         std::optional<std::string_view> stationName);
bool isJunk(std::string_view text);

}  // namespace tolvane::SongParser
