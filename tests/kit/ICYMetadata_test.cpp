/*
 * Checks how in-stream radio metadata becomes key/value fields and then a song.
 * ICYMetadata::fields is tested on raw text, with inline rows and a table read from the test data
 * directory. SongParser::icySong is tested on the step after that, where the title text is split
 * into artist and title and junk or the station's own name is turned away. A log of station titles
 * is replayed through icySong as well. The loops over data files end with an exact count, so a
 * file that is empty or read wrongly cannot pass unnoticed.
 */
#include "kit/metadata/ICYMetadata.h"
#include "kit/metadata/SongParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tolvane;
using namespace std::literals;

namespace {

using Fields = std::map<std::string, std::string>;

// Songs are compared as this text, which keeps a missing song, "(none)", apart from a song without
// an artist, "[-][Title]".
std::string show(const std::optional<Song>& s) {
    if (!s) return "(none)";
    return (s->artist ? "[" + *s->artist + "]" : "[-]") + "[" + s->title + "]";
}

std::vector<std::string> readLines(const std::string& name) {
    // Binary mode leaves line ends untranslated; getline removes just the line feed.
    std::ifstream in(std::string(TOLVANE_TEST_DATA_DIR) + "/icy/" + name, std::ios::binary);
    // ASSERT_TRUE cannot be used in a function that returns a value. An unreadable file therefore
    // yields an empty list, and the callers' own checks on size or count fail.
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream ss(line);
    // getline yields no part after a trailing tab, so "a\t" gives one column, not two. Empty cells
    // at the end of a row must be written as a word such as (empty) to keep the column count.
    for (std::string part; std::getline(ss, part, '\t');) parts.push_back(part);
    return parts;
}

std::string unescape(std::string s) {
    // Turns the two-character sequences \r and \n into real control characters. Each replacement
    // shortens the string, so the search from the start comes to an end.
    for (const auto& [from, to] : {std::pair{"\\r"s, "\r"s}, std::pair{"\\n"s, "\n"s}})
        for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

TEST(ICYMetadata, Fields) {
    struct Case {
        std::string_view text;
        Fields expected;
    };
    // A value ends at "';" when a new key=' follows, with optional whitespace between, or when the
    // text ends. In the row with x; the next piece is not a key, so the rest stays in the value of
    // StreamTitle. NUL bytes are dropped, a repeated key keeps its last value, an empty key is
    // ignored, and =' must stand together. Rows with NULs need the sv suffix, since a plain
    // literal would be cut at the first one.
    const Case cases[] = {
        {"StreamTitle='Artist - Title';", {{"StreamTitle", "Artist - Title"}}},
        {"StreamTitle='Sam's Trio - Don't Stop';StreamUrl='';",
         {{"StreamTitle", "Sam's Trio - Don't Stop"}, {"StreamUrl", ""}}},
        {"StreamTitle='Rock 'n' Roll Hit';", {{"StreamTitle", "Rock 'n' Roll Hit"}}},
        // An apostrophe and semicolon inside the value survive unless a key=' follows.
        {"StreamTitle='Wait';No;More';", {{"StreamTitle", "Wait';No;More"}}},
        {"StreamTitle='A';x;StreamUrl='u';", {{"StreamTitle", "A';x;StreamUrl='u"}}},
        {"StreamTitle='A';  \tStreamUrl='u';", {{"StreamTitle", "A"}, {"StreamUrl", "u"}}},
        {"StreamTitle='It's';\r\nStream_Url='u';", {{"StreamTitle", "It's"}, {"Stream_Url", "u"}}},
        {"StreamTitle='A';   ", {{"StreamTitle", "A"}}},
        {"StreamTitle=' padded  ';", {{"StreamTitle", " padded  "}}},
        {"StreamTitle='A - B';\0\0\0\0\0\0"sv, {{"StreamTitle", "A - B"}}},
        {"Stream\0Title='A\0B';"sv, {{"StreamTitle", "AB"}}},
        {"StreamTitle='Unterminated", {{"StreamTitle", "Unterminated"}}},
        {"StreamTitle='Ends with quote'", {{"StreamTitle", "Ends with quote"}}},
        {"StreamTitle=''';", {{"StreamTitle", "'"}}},
        {"StreamTitle='", {{"StreamTitle", ""}}},
        {";\n StreamTitle ;='T';", {{"StreamTitle", "T"}}},
        {"StreamTitle='a';StreamTitle='b';", {{"StreamTitle", "b"}}},
        {"='orphan';StreamTitle='T';", {{"StreamTitle", "T"}}},
        {"StreamTitle = 'spaced';", {}},
        {"NotIcyData", {}},
        {"", {}},
        {"St\xFFream='\xC3(';", {{"St\xFFream", "\xC3("}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ICYMetadata::fields(c.text), c.expected);
    }
}

// Real edge cases of a widely used decoder's test suite. The text reaches this parser already
// decoded, so the rows whose bytes are not text in a known charset are the caller's concern.
TEST(ICYMetadata, FieldsOfRecordedEdgeCases) {
    // Text after the last "';" that is not another key=' pair stays in the value here.
    const std::map<std::string, std::string> urlDifferences{
        {"extra_tags", "test_url';CustomTag|withWeirdSeparator"}};
    const auto lines = readLines("exoplayer_icydecoder_edge_cases.tsv");
    ASSERT_GE(lines.size(), 10u);
    int checked = 0;
    // Row 0 holds the column headings.
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto cols = splitTabs(lines[i]);
        ASSERT_EQ(cols.size(), 5u) << lines[i];
        const std::string& name = cols[0];
        SCOPED_TRACE(name);
        // The third column names the row's encoding.
        if (cols[2] == "UTF-16") continue;
        const auto fields = ICYMetadata::fields(unescape(cols[1]));
        // "(null)" means the key must be absent, "(empty)" that it is present with an empty value.
        // A failed ASSERT leaves just this lambda, but that is enough to keep the end iterator
        // from being dereferenced.
        const auto expect = [&](const std::string& key, const std::string& value) {
            const auto it = fields.find(key);
            if (value == "(null)") {
                EXPECT_EQ(it, fields.end()) << key;
            } else {
                ASSERT_NE(it, fields.end()) << key;
                EXPECT_EQ(it->second, value == "(empty)" ? "" : unescape(value)) << key;
            }
        };
        expect("StreamTitle", cols[3]);
        const auto difference = urlDifferences.find(name);
        expect("StreamURL", difference == urlDifferences.end() ? cols[4] : difference->second);
        ++checked;
    }
    EXPECT_EQ(checked, 9);
}

TEST(ICYMetadata, Song) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> station;
        std::optional<Song> expected;
    };
    // Text without any key=' pair is taken as the title itself. The station name is matched
    // without regard to case or accents, so "Radio Ñ" is dropped for "RADIO N", while "Band -
    // Radio N" stays a song. A junk artist such as "Jingle" is removed and the title kept.
    const Case cases[] = {
        {"StreamTitle='Artist - Title';", {}, Song("Artist", "Title")},
        {"StreamTitle='Title';", {}, Song(std::nullopt, "Title")},
        {"StreamTitle='';", {}, std::nullopt},
        {"StreamTitle='';StreamUrl='https://station.example';", {}, std::nullopt},
        {"StreamTitle=' \0Artist - Title\0 \t';\0\0\0\0"sv, {}, Song("Artist", "Title")},
        {"Artist \u2013 Title", {}, Song("Artist", "Title")},
        {"Artist - Title", {}, Song("Artist", "Title")},
        {"StreamTitle='Rock 'n' Roll Hit';", {}, Song(std::nullopt, "Rock 'n' Roll Hit")},
        {"StreamTitle='Sam's Trio - Don't Stop';StreamUrl='';", {}, Song("Sam's Trio", "Don't Stop")},
        {"StreamUrl='x';StreamTitle='Ann - Bo';", {}, Song("Ann", "Bo")},
        {"StreamTitle='Radio \u00D1';", "RADIO N", std::nullopt},
        {"StreamTitle='Band - Radio N';", "Radio N", Song("Band", "Radio N")},
        {"StreamTitle='ADVERTISEMENT';", {}, std::nullopt},
        {"StreamTitle='https://station.example/now';", {}, std::nullopt},
        {"StreamTitle='Jingle - Real Song';", {}, Song(std::nullopt, "Real Song")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(show(SongParser::icySong(c.text, c.station)), show(c.expected));
    }
}

// A log of titles that real stations announced: each one reads back as artist and title.
TEST(ICYMetadata, SongsOfLoggedStationTitles) {
    const auto lines = readLines("pyradio_titles_log_sample.txt");
    // Carried from a station line to the title lines below it; empty until the first one.
    std::optional<std::string> station;
    int songs = 0;
    for (const auto& line : lines) {
        const size_t bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos) << line;
        std::string entry = line.substr(bar + 3);
        if (entry.starts_with(">>> Station: ")) {
            // 13 is the length of ">>> Station: ". Without a " (" the find gives npos and substr
            // keeps the whole rest.
            const std::string rest = entry.substr(13);
            station = rest.substr(0, rest.find(" ("));
            continue;
        }
        // Title lines are indented by four spaces; other log lines are skipped.
        if (!entry.starts_with("    ")) continue;
        entry = entry.substr(4);
        // The log's own mark, not part of the title.
        if (entry.ends_with(" (LIKED)")) entry.resize(entry.size() - 8);
        SCOPED_TRACE(entry);
        // The s suffix keeps the three NULs, which imitate the padding after a metadata block.
        const auto song = SongParser::icySong("StreamTitle='" + entry + "';\0\0\0"s, station);
        ASSERT_TRUE(song);
        ASSERT_TRUE(song->artist);
        // Joining the parts must restore the entry exactly, so this also catches a split at the
        // wrong separator or lost characters.
        EXPECT_EQ(*song->artist + " - " + song->title, entry);
        ++songs;
    }
    EXPECT_EQ(songs, 7);
    EXPECT_EQ(
        show(SongParser::icySong("StreamTitle='Jack Costanzo - La Cumparsa, Harlem Nocturne';", "Lounge")),
        show(Song("Jack Costanzo", "La Cumparsa, Harlem Nocturne")));
    // The same station name that left the song above alone removes a title equal to it.
    EXPECT_EQ(show(SongParser::icySong("StreamTitle='Lounge';", "Lounge")), "(none)");
}
