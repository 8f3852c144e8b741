/*
 * Runs arbitrary bytes through the ICY field reader, the song parser and the junk test, aborting
 * when a result breaks a rule. The same bytes serve as field list, stream title, station name and
 * tag value.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/base/Text.h"
#include "kit/metadata/ICYMetadata.h"
#include "kit/metadata/SongParser.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : ICYMetadata::fields(text))
        if (key.empty() || key.find('\0') != std::string::npos || value.size() > size) std::abort();

    // The first line, when there is one, doubles as the station's name.
    const size_t newline = text.find('\n');
    const std::optional<std::string_view> station =
        newline == std::string_view::npos ? std::nullopt : std::optional(text.substr(0, newline));
    const auto song = SongParser::icySong(text, station);
    // No song is a valid answer, and so is a song without an artist; an artist that is present
    // must not be empty.
    if (song && (song->title.empty() || !tolvane::text::isValidUTF8(song->title) ||
                 (song->artist && (song->artist->empty() || !tolvane::text::isValidUTF8(*song->artist)))))
        std::abort();

    // These results are not checked, so this part finds only crashes and sanitizer reports.
    const std::vector<SongParser::Item> items{{"common/title", std::string(text)},
                                              {"icy/StreamTitle", std::string(text)},
                                              {"id3/TPE1", std::string(text)}};
    SongParser::song(items, station);
    SongParser::isJunk(text);
    return 0;
}
