#include "kit/metadata/SongParser.h"

#include <unicode/uchar.h>

#include "kit/base/Text.h"
#include "kit/metadata/ICYMetadata.h"

namespace tolvane::SongParser {

namespace {

std::string_view trimWhitespaceAndLineBreaks(std::string_view s) {
    return text::trimmedView(s, [](char32_t c) { return text::isWhitespace(c) || text::isLineBreak(c); });
}

// Songs end up in the saved history, whose JSON writer needs well-formed UTF-8.
std::string wellFormed(std::string_view s) {
    return text::isValidUTF8(s) ? std::string(s) : text::toValidUTF8(s);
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
    for (const auto word : junkWords)
        if (folded == word) return true;
    for (const std::string_view prefix : {"adbreak", "advert", "http://", "https://", "www."})
        if (std::string_view(folded).starts_with(prefix)) return true;
    return false;
}

std::optional<Song> make(std::optional<std::string_view> artist, std::optional<std::string_view> title,
                         std::optional<std::string_view> stationName) {
    if (artist) {
        artist = trimWhitespaceAndLineBreaks(*artist);
        if (artist->empty()) artist.reset();
    }
    if (!title) return std::nullopt;
    const std::string_view trimmedTitle = trimWhitespaceAndLineBreaks(*title);
    if (trimmedTitle.empty() || isJunk(trimmedTitle)) return std::nullopt;
    if (artist) {
        if (isJunk(*artist)) return Song(std::nullopt, wellFormed(trimmedTitle));
        return Song(wellFormed(*artist), wellFormed(trimmedTitle));
    }
    if (stationName && text::canonicallyEqual(Search::fold(*stationName), Search::fold(trimmedTitle)))
        return std::nullopt;
    return Song(std::nullopt, wellFormed(trimmedTitle));
}

std::optional<Song> splitTitle(std::string_view title, std::optional<std::string_view> stationName) {
    const std::string_view trimmed = text::trimmedView(
        title, [](char32_t c) { return c == 0 || text::isWhitespace(c) || text::isLineBreak(c); });
    for (const auto separator : separators) {
        const size_t at = trimmed.find(separator);
        if (at != std::string_view::npos)
            return make(trimmed.substr(0, at), trimmed.substr(at + separator.size()), stationName);
    }
    return make(std::nullopt, trimmed, stationName);
}

std::optional<Song> icySong(std::string_view text, std::optional<std::string_view> stationName) {
    return splitTitle(ICYMetadata::streamTitle(text), stationName);
}

std::optional<Song> song(const std::vector<Item>& items, std::optional<std::string_view> stationName) {
    std::optional<std::string_view> title;
    std::optional<std::string_view> artist;
    for (const auto& [identifier, value] : items) {
        if (identifier == "icy/StreamTitle") {
            if (auto found = icySong(value, stationName)) return found;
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
