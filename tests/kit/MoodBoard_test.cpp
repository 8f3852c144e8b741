/*
 * Checks the mood boards, the station lists and counts made from them, and the ranking of tags
 * across stations. A board's tags are what its filter, its station list and its count all go by,
 * so stations() and boardCounts() have to agree. Several tests reach a board by its place in the
 * list, so index 1 has to stay "latenight"; the first test pins that order. The station tests mix
 * stations that must be listed with ones that must be left out for a single reason.
 */
#include "kit/query/MoodBoard.h"
#include "kit/base/Text.h"
#include "tests/support/TestStation.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvane {
namespace {

// Rows are filled by position, so the members must keep the order the table uses. Swapping title
// and subtitle here would still compile, as both are plain strings.
struct BoardRow {
    const char* id;
    const char* title;
    const char* subtitle;
    const char* symbol;
    // Compared as a sequence, so a board with its two colours swapped fails.
    std::vector<uint32_t> colors;
    std::vector<std::string> tags;
};

TEST(MoodBoard, AllHoldsTheTenBoardsInOrder) {
    // clang-format off
    const std::vector<BoardRow> expected{
        {"focus", "Focus", "Ambient, lo-fi and calm instrumentals", "brain.head.profile", {0x3A6073, 0x16222A},
         {"ambient", "lo-fi", "chillout", "downtempo", "instrumental", "study"}},
        {"latenight", "Late Night", "Jazz, lounge and slow soul", "moon.stars.fill", {0x2C3E73, 0x0F1630},
         {"jazz", "smooth jazz", "lounge", "soul", "blues", "chill"}},
        {"energy", "Energy", "Dance, house and techno", "bolt.fill", {0xF7971E, 0xD9480F},
         {"dance", "house", "deep house", "techno", "edm", "trance", "club"}},
        {"throwback", "Throwback", "60s to 2000s hits", "clock.arrow.circlepath", {0xC94B4B, 0x4B134F},
         {"60s", "70s", "80s", "90s", "2000s", "oldies", "classic hits", "retro"}},
        {"classical", "Classical", "Orchestras, piano, opera", "music.quarternote.3", {0x8E7A5B, 0x3E3424},
         {"classical", "opera", "baroque", "piano", "symphony"}},
        {"rock", "Guitars", "Rock, indie and metal", "guitars.fill", {0x485563, 0x29323C},
         {"rock", "classic rock", "indie", "alternative", "metal", "punk"}},
        {"talk", "News & Talk", "News, talk and public radio", "mic.fill", {0x2193B0, 0x1B4F72},
         {"news", "talk", "public radio", "information", "politics"}},
        {"world", "Around the World", "Latin, reggae, Bollywood and more", "globe.americas.fill", {0x11998E, 0x0B6E4F},
         {"latin", "reggae", "world music", "bollywood", "afrobeats", "k-pop", "j-pop", "salsa", "cumbia"}},
        {"unwind", "Unwind", "Easy listening and relaxing sounds", "leaf.fill", {0x76B852, 0x3C7A3A},
         {"easy listening", "relax", "acoustic", "folk", "new age", "meditation"}},
        {"groove", "Groove", "Hip hop, R&B, funk and disco", "figure.dance", {0x8E2DE2, 0x4A00E0},
         {"hip hop", "r&b", "funk", "disco", "rap", "urban"}},
    };
    // clang-format on
    const auto boards = MoodBoard::all();
    // Fatal on purpose: the loop runs to boards.size() but also indexes expected, so an eleventh
    // board would read past the end of the table.
    ASSERT_EQ(boards.size(), expected.size());
    for (size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(boards[i].id, expected[i].id);
        EXPECT_EQ(boards[i].title, expected[i].title);
        EXPECT_EQ(boards[i].subtitle, expected[i].subtitle);
        EXPECT_EQ(boards[i].symbol, expected[i].symbol);
        EXPECT_EQ(boards[i].colors, expected[i].colors);
        EXPECT_EQ(boards[i].tags, expected[i].tags);
        // Board tags are already in the station tag form.
        EXPECT_EQ(Tags::normalize(boards[i].tags), boards[i].tags);
    }
    EXPECT_EQ(MoodBoard::all(), boards);
    // Boards that compare equal must hash equal, or an unordered container could miss one. Index 3
    // is "throwback".
    EXPECT_EQ(std::hash<MoodBoard>{}(MoodBoard::all()[3]), std::hash<MoodBoard>{}(boards[3]));
}

TEST(MoodBoard, OnlyTitlesAndSubtitlesAreTranslatedOnEveryCall) {
    int calls = 0;
    // The callback gives one title a fixed word and puts brackets round any other text, so a
    // string that went through it can be told from one that did not.
    const auto boards = MoodBoard::all([&](const std::string& english) {
        ++calls;
        return english == "Late Night" ? std::string("Noche") : "[" + english + "]";
    });
    // Ten boards with a title and a subtitle each make 20 calls. A higher count would mean that
    // some other text, such as a tag, was handed over as well.
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(boards[1].title, "Noche");
    EXPECT_EQ(boards[1].subtitle, "[Jazz, lounge and slow soul]");
    EXPECT_EQ(boards[1].id, "latenight");
    EXPECT_EQ(boards[1].symbol, "moon.stars.fill");
    EXPECT_EQ(boards[1].tags, MoodBoard::all()[1].tags);
}

TEST(MoodBoard, FilterTakesAnyTagOfWorkingStations) {
    const auto latenight = MoodBoard::all()[1];
    const StationFilter filter = latenight.filter();
    StationFilter expected;
    // Only these two fields are set and the rest keep their defaults, so the comparison also
    // covers what filter() should leave alone.
    expected.anyTags = {latenight.tags.begin(), latenight.tags.end()};
    expected.workingOnly = true;
    EXPECT_EQ(filter, expected);
    // One of the board's six tags is enough. The next two stations each change one thing: the
    // first fails its check, the second has a tag that is not on this board.
    EXPECT_TRUE(filter.matches(testStation({.id = "1", .tags = {"blues"}, .lastCheckOK = true})));
    EXPECT_FALSE(filter.matches(testStation({.id = "1", .tags = {"blues"}, .lastCheckOK = false})));
    EXPECT_FALSE(filter.matches(testStation({.id = "1", .tags = {"rock"}, .lastCheckOK = true})));
}

TEST(MoodBoard, StationsAreTheBoardsWorkingStationsByPopularity) {
    auto a = testStation({.id = "a", .tags = {"jazz"}, .lastCheckOK = true});
    a.clickCount = 5;
    auto b = testStation({.id = "b", .tags = {"soul", "rock"}, .lastCheckOK = true});
    b.clickCount = 50;
    auto c = testStation({.id = "c", .tags = {"jazz"}, .lastCheckOK = false});
    c.clickCount = 500;
    auto d = testStation({.id = "d", .tags = {"jazz"}, .lastCheckOK = true});
    d.clickCount = 70;
    // Station c is out for its failed check despite 500 clicks, d because its id is in the
    // excluded set, and e because "rock" is not a tag of this board. That leaves b with 50 clicks
    // ahead of a with 5.
    const auto result = MoodBoard::all()[1].stations(
        {a, b, c, d, testStation({.id = "e", .tags = {"rock"}, .lastCheckOK = true})}, {"d"}, false);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].id, "b");
    EXPECT_EQ(result[1].id, "a");
}

TEST(MoodBoard, CountsAreWhatEachBoardsQueryLists) {
    // The tags probe the edges of word matching. "very smooth jazz fm" holds two of the board's
    // tags, "jazzy" and "punk-rock" hold a tag only as part of a longer word, and "hip  hop" has
    // two blanks where the board's tag has one. Station g puts non-ASCII letters in front of the
    // matching word.
    const std::vector<Station> stations{
        testStation({.id = "a", .tags = {"very smooth jazz fm"}, .lastCheckOK = true}),
        testStation({.id = "b", .tags = {"jazz", "soul", "rock"}, .lastCheckOK = true}),
        testStation({.id = "c", .tags = {"jazz"}, .lastCheckOK = false}),
        testStation({.id = "d", .name = "Explicit Jazz", .tags = {"jazz"}, .lastCheckOK = true}),
        testStation({.id = "e", .tags = {"jazzy", "punk-rock", "hip  hop"}, .lastCheckOK = true}),
        testStation({.id = "f", .tags = {"k-pop", "classic rock"}, .lastCheckOK = true}),
        testStation({.id = "g", .tags = {"m\u00FAsica", "caf\u0065\u0301 jazz"}, .lastCheckOK = true}),
        testStation({.id = "h", .tags = {"jazz"}, .lastCheckOK = true}),
    };
    // Index 3 is d, whose name makes it explicit. Were it not flagged, both passes of the loop
    // would see the same stations and show nothing about hiding.
    ASSERT_TRUE(stations[3].isExplicit());
    for (const bool hide : {true, false}) {
        const BoardCounts counts = boardCounts(stations, hide);
        // Equal sizes, together with at() throwing on a missing key, mean that a board without
        // stations still has an entry, as "groove" does with 0.
        ASSERT_EQ(counts.size(), MoodBoard::all().size());
        for (const MoodBoard& board : MoodBoard::all())
            EXPECT_EQ(counts.at(board.id), int64_t(board.stations(stations, {}, hide).size()))
                << board.id << (hide ? " hiding explicit" : "");
    }
    // Spelled out: a station on a board by two tags counts once; nothing inside a word counts.
    const BoardCounts counts = boardCounts(stations, true);
    // Station c is missing for its failed check and d because explicit stations are hidden here.
    EXPECT_EQ(counts.at("latenight"), 4);  // a, b, g, h
    EXPECT_EQ(counts.at("rock"), 2);       // b, f
    EXPECT_EQ(counts.at("world"), 1);      // f
    EXPECT_EQ(counts.at("groove"), 0);
}

std::vector<std::string> tagNames(const std::vector<TopTag>& tags) {
    std::vector<std::string> names;
    for (const auto& t : tags) names.push_back(t.tag);
    return names;
}

TEST(TopTags, SkipsGenericShortAndFailedAndOrdersByCountThenTag) {
    std::vector<Station> stations;
    // Five identical stations give each of these tags a count of 5, so "radio", "mp3" and "x"
    // would tie with "pop" if they were not skipped.
    for (int i = 0; i < 5; ++i)
        stations.push_back(testStation(
            {.id = "r" + std::to_string(i), .tags = {"radio", "mp3", "x", "pop"}, .lastCheckOK = true}));
    // The two stations name the same tags in opposite order, so the tie at 2 has to be settled by
    // the tag text.
    stations.push_back(testStation({.id = "j1", .tags = {"jazz", "blues"}, .lastCheckOK = true}));
    stations.push_back(testStation({.id = "j2", .tags = {"blues", "jazz"}, .lastCheckOK = true}));
    // If this station counted, "jazz" would reach 3 and pass "blues", and "zydeco" would join the
    // list.
    stations.push_back(testStation({.id = "dead", .tags = {"zydeco", "jazz"}, .lastCheckOK = false}));
    const auto top = topTags(stations, 40, false);
    EXPECT_EQ(top, (std::vector<TopTag>{{"pop", 5}, {"blues", 2}, {"jazz", 2}}));
    EXPECT_EQ(genericTags().size(), 16u);
}

TEST(TopTags, LimitStopsTheWalk) {
    const std::vector<Station> stations{
        testStation({.id = "1", .tags = {"a1", "b2", "c3"}, .lastCheckOK = true}),
        testStation({.id = "2", .tags = {"a1", "b2"}, .lastCheckOK = true}),
        testStation({.id = "3", .tags = {"a1"}, .lastCheckOK = true})};
    EXPECT_TRUE(topTags(stations, 0, false).empty());
    // The counts are a1 3, b2 2 and c3 1, so a limit of 2 cuts off c3. A limit above the number of
    // tags returns just those there are.
    EXPECT_EQ(tagNames(topTags(stations, 2, false)), (std::vector<std::string>{"a1", "b2"}));
    EXPECT_EQ(topTags(stations, 10, false).size(), 3u);
}

TEST(TopTags, HideExplicitDropsExplicitStationsAndTags) {
    std::vector<Station> stations{
        testStation({.id = "1", .tags = {"rock"}, .lastCheckOK = true}),
        testStation({.id = "2", .tags = {"rock"}, .lastCheckOK = true}),
        testStation({.id = "3", .name = "Porn Radio", .tags = {"rock", "pop"}, .lastCheckOK = true})};
    ASSERT_TRUE(stations[2].isExplicit());
    // The flag is kept from when a record was built, so a station may carry such a tag unflagged;
    // the tag test must still leave the tag out.
    stations[0].tags = stations[1].tags = {"nsfw", "rock"};
    // If the flag followed the new tags, the last check would drop whole stations and no longer
    // exercise the test on the tag itself.
    ASSERT_FALSE(stations[0].isExplicit());
    EXPECT_EQ(topTags(stations, 40, false), (std::vector<TopTag>{{"rock", 3}, {"nsfw", 2}, {"pop", 1}}));
    // Station 3 goes entirely, taking "pop" and one "rock" with it. The other two lose only "nsfw"
    // and still count for "rock".
    EXPECT_EQ(topTags(stations, 40, true), (std::vector<TopTag>{{"rock", 2}}));
}

}  // namespace
}  // namespace tolvane
