/*
 * Pins how stream metadata becomes a song with a title and perhaps an artist, or no song at all.
 * Texts are cleaned of control characters and ill-formed bytes, trimmed and held to a length
 * limit, and junk such as adverts or web addresses is rejected. A text that combines artist and
 * title is split at a separator. The item tests cover the whole path, from choosing among tagged
 * items to splitting or pairing their texts. The tests are mostly tables of cases, many compared
 * through a short printed form.
 */
#include "kit/metadata/SongParser.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace std::literals;

namespace {

// Turns a result into text so that a failed comparison is readable. Song("Band", "Song") gives
// [Band][Song]; a missing artist gives [-], which keeps it apart from an empty one, shown as [].
std::string show(const std::optional<Song>& s) {
    if (!s) return "(none)";
    return (s->artist ? "[" + *s->artist + "]" : "[-]") + "[" + s->title + "]";
}

Song titled(std::string title) {
    return Song(std::nullopt, std::move(title));
}

}  // namespace

TEST(SongParser, FixedLists) {
    // The order matters: splitting takes the first separator of this list that occurs in the text,
    // so "Ann ~ Bo - Cy" splits at the hyphen although the tilde comes earlier.
    EXPECT_EQ(SongParser::separators[0], " - ");
    EXPECT_EQ(SongParser::separators[1], " \xE2\x80\x93 ");
    EXPECT_EQ(SongParser::separators[2], " \xE2\x80\x94 ");
    EXPECT_EQ(SongParser::separators[3], " ~ ");
    const std::vector<std::string_view> words(SongParser::junkWords.begin(), SongParser::junkWords.end());
    const std::vector<std::string_view> expected{
        "unknown",    "advert",     "advertisement", "adbreak",  "ad break", "commercial", "commercial break",
        "spot block", "station id", "jingle",        "untitled", "n/a",      "null",       "undefined",
        "live",       "on air"};
    EXPECT_EQ(words, expected);
}

TEST(SongParser, IsJunk) {
    struct Case {
        const char* text;
        bool junk;
    };
    // A listed word has to match the whole text after folding case, accents and width, so "Live"
    // is junk and "Live at Wembley" is not. Texts that start with advert or adbreak, or like a web
    // address, are junk even with more behind them. So are texts of one user-perceived character
    // and texts with no letter or digit: "---" is junk, "12" is not.
    const Case cases[] = {
        {"unknown", true},
        {"Live", true},
        {"UNTITLED", true},
        {"N/A", true},
        {"Ad Break", true},
        {"Commercial Break", true},
        {"Station ID", true},
        {"On Air", true},
        {"NULL", true},
        {"J\u00CDNGLE", true},                                 // folded: diacritics removed
        {"\uFF35\uFF4E\uFF4B\uFF4E\uFF4F\uFF57\uFF4E", true},  // full-width "Unknown"
        {"x", true},
        {"", true},
        {"e\u0301", true},  // one user-perceived character
        {"---", true},
        {"- - -", true},
        {"...!?", true},
        {"12", false},
        {"7\u20AC", false},
        {"Advertisement Break", true},
        {"AdBreak 3", true},
        {"adverts", true},
        {"https://radio.example.com", true},
        {"HTTP://radio.example.com", true},
        {"www.example.com", true},
        {"Live at Wembley", false},
        {"Unknown Pleasures", false},
        {"Jingle Bells", false},
        {"Nullsleep", false},
        {"The Advert Song", false},
        {"Ad", false},
        {" unknown", false},      // not trimmed here
        {"\u65E5\u672C", false},  // letters of any script
        {"\xFF\xFE", true},       // ill-formed bytes hold no letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SongParser::isJunk(c.text), c.junk);
    }
}

TEST(SongParser, Make) {
    using O = std::optional<std::string_view>;
    struct Case {
        const char* name;
        O artist, title, station;
        std::optional<Song> expected;
    };
    // A blank or junk title gives no song even with a good artist, while a junk artist is just
    // dropped. A title equal to the station name, ignoring case and accents, is rejected when no
    // artist was passed; "unknown" counts as passed, so that case keeps its title. The sv suffix
    // keeps the text after the NUL, which a plain literal would lose.
    const Case cases[] = {
        {"both", "Band", "Song", std::nullopt, Song("Band", "Song")},
        {"trimmed", " \tBand\u00A0\n", "\r\n Song \u2028", std::nullopt, Song("Band", "Song")},
        {"no title", "Band", std::nullopt, std::nullopt, std::nullopt},
        {"blank title", "Band", " \t\n", std::nullopt, std::nullopt},
        {"junk title", "Band", "Unknown", std::nullopt, std::nullopt},
        {"junk artist dropped", "Jingle", "Real Song", std::nullopt, titled("Real Song")},
        {"blank artist", "  ", "Song", std::nullopt, titled("Song")},
        {"title is station", std::nullopt, "Radio Café", "radio cafe", std::nullopt},
        {"station not trimmed", std::nullopt, "Radio Cafe", " Radio Cafe", titled("Radio Cafe")},
        {"station name with artist", "Band", "Radio Cafe", "Radio Cafe", Song("Band", "Radio Cafe")},
        {"junk artist skips station test", "unknown", "Radio Cafe", "Radio Cafe", titled("Radio Cafe")},
        {"other station", std::nullopt, "Song", "Radio Cafe", titled("Song")},
        {"ill-formed bytes replaced", "Ba\xFFnd", "So\xC3ng", std::nullopt, Song("Ba\uFFFDnd", "So\uFFFDng")},
        {"NUL inside becomes a space", "A\0B"sv, "Tune", std::nullopt, Song("A B", "Tune")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(SongParser::make(c.artist, c.title, c.station)), show(c.expected));
    }
}

// Whatever a stream sends, a song's texts are safe to keep and show.
TEST(SongParser, SongTextsAreSafeToKeep) {
    const auto repeat = [](std::string_view piece, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    // The limit counts code points, but the cut falls between user-perceived characters. After
    // limit - 1 letters one place is left; an e with two marks needs three, so it is dropped
    // whole. In "Tune a" the a and its 5000 marks are one character, so they go together and the
    // blank left behind is trimmed.
    const size_t limit = SongParser::maxTextLength;
    struct Case {
        const char* name;
        std::string title;
        std::string expected;  // empty: no song
    };
    // Each control character becomes its own space, so \r\n gives two. Of a terminal sequence just
    // the escape byte goes, and "[31m" stays as text. The first literal is broken after \x07 and
    // \x7F because a hex escape takes in the hex digits that follow: \x07C would be read as one
    // escape.
    const Case cases[] = {
        {"control characters become spaces",
         "A\x1B[31mB\x07"
         "C\x7F"
         "D\u0085E\u009BF"s,
         "A [31mB C D E F"},
        {"line breaks inside become spaces", "Line\r\nTwo\nThree"s, "Line  Two Three"},
        {"tab inside becomes a space", "Left\tRight", "Left Right"},
        {"NULs at the ends and inside", "\0\0Song\0Name\0"s, "Song Name"},
        {"only control characters", "\x01\x02\x1F\x7F"s, ""},
        {"exactly the limit is kept", repeat("a", limit), repeat("a", limit)},
        {"a megabyte is cut to the limit", repeat("b", 1 << 20), repeat("b", limit)},
        {"cut counts characters, not bytes", repeat("\u00E9", limit + 5), repeat("\u00E9", limit)},
        {"cut never splits a character", repeat("x", limit - 1) + "e\u0301\u0302z", repeat("x", limit - 1)},
        {"a last character that fits is kept whole", repeat("x", limit - 2) + "e\u0301",
         repeat("x", limit - 2) + "e\u0301"},
        {"a huge last character is dropped whole", "Tune a" + repeat("\u0301", 5000), "Tune"},
        {"blanks before the cut are trimmed", repeat("y", limit - 2) + "  zzz", repeat("y", limit - 2)},
        {"ill-formed bytes still replaced", "So\xC3ng\x01"s, "So\uFFFDng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The escape and the NUL become spaces and are trimmed off, so each case that yields a
        // song expects plain "Artist".
        const auto song = SongParser::make("Artist\x1B\x00"s, c.title, std::nullopt);
        if (c.expected.empty()) {
            EXPECT_FALSE(song.has_value());
            continue;
        }
        // A failure here leaves the whole test, not just this case, because the next lines read
        // through song.
        ASSERT_TRUE(song.has_value());
        EXPECT_EQ(song->title, c.expected);
        EXPECT_EQ(song->artist, std::optional<std::string>("Artist"));
    }
    // The artist gets the same treatment, and so do titles of the stream readers.
    const auto icy = SongParser::song(
        {{"icy/StreamTitle", "StreamTitle='" + repeat("Band\x01", 1000) + " - Tune';"}}, std::nullopt);
    ASSERT_TRUE(icy.has_value());
    // The separator stands 5000 characters in, past the limit, and the title is still found, so
    // the split comes before the cut. The cut artist ends in a blank, which is trimmed, hence
    // limit - 1.
    EXPECT_EQ(icy->artist, std::optional<std::string>(repeat("Band ", 200).substr(0, limit - 1)));
    EXPECT_EQ(icy->title, "Tune");
}

TEST(SongParser, SplitTitle) {
    struct Case {
        std::string_view text;
        std::optional<Song> expected;
    };
    // Trimming comes before the split, so " - Title" loses its leading blank and with it the
    // separator. When one separator occurs twice the first splits, and "Bo - Cy" stays together as
    // the title. The halves then meet the junk rules: a junk artist is dropped, but a junk title
    // gives no song, and the artist is not used in its place.
    const Case cases[] = {
        {"Artist - Title", Song("Artist", "Title")},
        {"Artist \u2013 Title", Song("Artist", "Title")},
        {"Artist \u2014 Title", Song("Artist", "Title")},
        {"Artist ~ Title", Song("Artist", "Title")},
        {"Ann ~ Bo - Cy", Song("Ann ~ Bo", "Cy")},
        {"Ann \u2013 Bo - Cy", Song("Ann \u2013 Bo", "Cy")},
        {"Ann - Bo - Cy", Song("Ann", "Bo - Cy")},
        {"Artist-Title", titled("Artist-Title")},
        {"Title", titled("Title")},
        {"\0\0 Artist - Title \0\0\n"sv, Song("Artist", "Title")},
        {" - Title", titled("- Title")},  // the trimmed text no longer holds " - "
        {"XY  -  Title", Song("XY", "Title")},
        {"Artist - ", titled("Artist -")},
        {"Artist - unknown", std::nullopt},
        {"Jingle - Real Song", titled("Real Song")},
        {"", std::nullopt},
        {"www.station.example - Live", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(show(SongParser::splitTitle(c.text, std::nullopt)), show(c.expected));
    }
    // A title holding NULs and blanks at its ends gives the same song as the clean one.
    const std::string padded("Artist - Title \0\0\0", 18);
    EXPECT_EQ(show(SongParser::splitTitle(padded, std::nullopt)), show(Song("Artist", "Title")));
}

TEST(SongParser, SongOfItems) {
    using Items = std::vector<SongParser::Item>;
    struct Case {
        const char* name;
        Items items;
        // An empty {} in the table means that no station name is given, so no title is rejected
        // for matching it.
        std::optional<std::string_view> station;
        std::optional<Song> expected;
    };
    // An icy item is preferred wherever it stands, and the first one that yields a song wins.
    // Among other titles and artists it is the reverse: a later one replaces an earlier one. A
    // title is split when no artist item came with it; paired with "Zed", "X - Y" stays whole. An
    // artist without a title gives no song, and identifiers must match in case.
    const Case cases[] = {
        {"icy wins over a later title",
         {{"icy/StreamTitle", "Alpha - Tune"}, {"common/title", "Other"}},
         {},
         Song("Alpha", "Tune")},
        {"icy wins over an earlier title",
         {{"common/title", "Other"}, {"icy/StreamTitle", "Alpha - Tune"}},
         {},
         Song("Alpha", "Tune")},
        {"icy text in ICY form",
         {{"icy/StreamTitle", "StreamTitle='Alpha - Tune';"}},
         {},
         Song("Alpha", "Tune")},
        {"junk icy falls back",
         {{"icy/StreamTitle", "Unknown"}, {"common/title", "Other"}},
         {},
         titled("Other")},
        {"first usable icy",
         {{"icy/StreamTitle", ""}, {"icy/StreamTitle", "Beta - Ursa"}},
         {},
         Song("Beta", "Ursa")},
        {"title without artist splits", {{"id3/TIT2", "Alpha - Tune"}}, {}, Song("Alpha", "Tune")},
        {"title and artist never split",
         {{"common/title", "X - Y"}, {"common/artist", "Zed"}},
         {},
         Song("Zed", "X - Y")},
        {"later title replaces", {{"id3/TIT2", "First"}, {"common/title", "Second"}}, {}, titled("Second")},
        {"later artist replaces",
         {{"id3/TPE1", "One"}, {"itsk/\u00A9ART", "Two"}, {"itsk/\u00A9nam", "Tune"}},
         {},
         Song("Two", "Tune")},
        {"artist alone", {{"common/artist", "Band"}}, {}, std::nullopt},
        {"other identifiers ignored",
         {{"common/albumName", "Album"}, {"id3/TALB", "Album"}, {"icy/StreamUrl", "x"}},
         {},
         std::nullopt},
        {"identifier case matters",
         {{"ICY/StreamTitle", "Alpha - Tune"}, {"common/Title", "T"}},
         {},
         std::nullopt},
        {"station name as title", {{"common/title", "Radio Ñ"}}, "radio n", std::nullopt},
        {"station name with artist",
         {{"common/title", "Radio N"}, {"common/artist", "Band"}},
         "Radio N",
         Song("Band", "Radio N")},
        {"no items", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(SongParser::song(c.items, c.station)), show(c.expected));
    }
}
