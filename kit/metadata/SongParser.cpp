/*
 * Picks an artist and a title out of a batch of timed metadata, cleans them and decides whether
 * they name a song at all. ICY stream titles go to ICYMetadata, while the other known tags are
 * collected until the batch ends. A title without an artist is then split at a separator, and
 * split or not, the texts end in make. There each text is cleaned before it is tested for junk, so
 * the tests see what would be stored. No state is kept between calls.
 */
#include "kit/metadata/SongParser.h"

#include <unicode/uchar.h>

#include "kit/base/Text.h"
#include "kit/metadata/ICYMetadata.h"

namespace tolvane::SongParser {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string_view trimBlanks(std::string_view s) {
    return text::trimmedView(
        s, [](char32_t c) { return text::isWhitespace(c) || text::isLineBreak(c) || isControl(c); });
}

// Songs are kept in the saved history and shown as they are: the text becomes well-formed UTF-8
// without control characters, and a stream's megabyte-long title costs no more than a short one.
std::string safeText(std::string_view s) {
    std::string out;
    size_t cut = std::string::npos;  // where maxTextLength code points end, when there are more
    size_t count = 0;
    for (size_t i = 0; i < s.size();) {
        if (count == maxTextLength) cut = out.size();
        // One code point past the limit shows whether the cut splits a user-perceived character.
        if (count == maxTextLength + 1) break;
        const char32_t c = text::nextCodePoint(s, i);
        text::appendCodePoint(out, isControl(c) ? U' ' : c);
        ++count;
    }
    // Keeps the last character boundary at or before the cut. With 1000 plain letters and then a
    // combining accent, the cut is at byte 1000 but the boundaries near it are 999 and 1002, so
    // the last letter goes together with its accent.
    if (cut != std::string::npos) {
        size_t end = 0;
        for (const size_t boundary : text::graphemeBoundaries(out))
            if (boundary <= cut) end = boundary;
        // A single character longer than the limit is cut between its code points.
        out.resize(end == 0 ? cut : end);
    }
    // Trimmed again because the cut can leave a blank at the end.
    return std::string(trimBlanks(out));
}

bool hasLetterOrNumber(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const char32_t c = text::decodeCodePoint(s, i);
        if (c == text::illFormedCodePoint) continue;
        if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) return true;
    }
    return false;
}

}  // namespace

bool isJunk(std::string_view textToTest) {
    const std::string folded = Search::fold(textToTest);
    if (text::graphemeCount(folded) <= 1) return true;
    if (!hasLetterOrNumber(folded)) return true;
    // Junk words must match the whole text but the prefixes below need not: "live forever" passes,
    // "adverts" does not.
    for (const auto word : junkWords)
        if (folded == word) return true;
    for (const std::string_view prefix : {"adbreak", "advert", "http://", "https://", "www."})
        if (std::string_view(folded).starts_with(prefix)) return true;
    return false;
}

std::optional<Song> make(std::optional<std::string_view> artist, std::optional<std::string_view> title,
                         std::optional<std::string_view> stationName) {
    std::optional<std::string> safeArtist;
    if (artist) {
        // Trimming before safeText keeps leading blanks from using up the length limit.
        safeArtist = safeText(trimBlanks(*artist));
        if (safeArtist->empty()) safeArtist.reset();
    }
    if (!title) return std::nullopt;
    std::string safeTitle = safeText(trimBlanks(*title));
    if (safeTitle.empty() || isJunk(safeTitle)) return std::nullopt;
    if (safeArtist) {
        // A placeholder artist does not discard the song; the title is kept alone.
        if (isJunk(*safeArtist)) return Song(std::nullopt, std::move(safeTitle));
        return Song(std::move(safeArtist), std::move(safeTitle));
    }
    if (stationName && text::canonicallyEqual(Search::fold(*stationName), Search::fold(safeTitle)))
        return std::nullopt;
    return Song(std::nullopt, std::move(safeTitle));
}

std::optional<Song> splitTitle(std::string_view title, std::optional<std::string_view> stationName) {
    const std::string_view trimmed = text::trimmedView(
        title, [](char32_t c) { return c == 0 || text::isWhitespace(c) || text::isLineBreak(c); });
    // The separator's rank decides, not its position: "A ~ B - C" gives artist "A ~ B" and title
    // "C". Within one separator the first occurrence splits, so "A - B - C" gives "A" and "B - C".
    for (const auto separator : separators) {
        const size_t at = trimmed.find(separator);
        if (at != std::string_view::npos)
            return make(trimmed.substr(0, at), trimmed.substr(at + separator.size()), stationName);
    }
    return make(std::nullopt, trimmed, stationName);
}

std::optional<Song> song(const std::vector<Item>& items, std::optional<std::string_view> stationName) {
    std::optional<std::string_view> title;
    std::optional<std::string_view> artist;
    // Bound by reference because title and artist are views into these strings. A later tag of the
    // same kind replaces an earlier one.
    for (const auto& [identifier, value] : items) {
        if (identifier == "icy/StreamTitle") {
            // An ICY title that yields no song does not end the search; the remaining items still
            // count.
            if (auto found = ICYMetadata::song(value, stationName)) return found;
        } else if (identifier == "id3/TIT2" || identifier == "common/title" ||
                   identifier == "itsk/\u00A9nam") {
            title = value;
        } else if (identifier == "id3/TPE1" || identifier == "common/artist" ||
                   identifier == "itsk/\u00A9ART") {
            artist = value;
        }
    }
    if (title && !artist) return splitTitle(*title, stationName);
    return make(artist, title, stationName);
}

}  // namespace tolvane::SongParser
