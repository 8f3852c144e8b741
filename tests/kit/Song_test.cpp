/*
 * Pins down how a Song behaves as a value: the texts built from its artist and title, its equality
 * and hash, and its JSON form. The artist is optional throughout, and an absent artist differs
 * from an empty one. Writing goes through nlohmann's conversion to json and reading through
 * get<Song>(), which must refuse bad input with KitJSON::DecodingError.
 */
#include "kit/metadata/Song.h"
#include "kit/base/KitJSON.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

using namespace tolvane;
using nlohmann::json;

TEST(Song, DisplayAndSearchText) {
    struct Case {
        Song song;
        std::string display;
        std::string searchText;
    };
    const Case cases[] = {
        {Song("A", "T"), "A \u2013 T", "A T"},
        {Song(std::nullopt, "Only Title"), "Only Title", "Only Title"},
        {Song("Mötörhead", "Áce of Spädes"), "Mötörhead \u2013 Áce of Spädes", "Mötörhead Áce of Spädes"},
    };
    // The trace adds the row's display text to a failure message, since both checks sit on the
    // same lines for each row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(c.song.display(), c.display);
        EXPECT_EQ(c.song.searchText(), c.searchText);
    }
}

TEST(Song, EqualityAndHashFollowArtistAndTitle) {
    const std::hash<Song> hash;
    EXPECT_EQ(Song("A", "T"), Song("A", "T"));
    EXPECT_NE(Song("A", "T"), Song(std::nullopt, "T"));
    EXPECT_NE(Song(std::nullopt, "T"), Song("A", "T"));
    EXPECT_NE(Song("A", "T"), Song("B", "T"));
    EXPECT_NE(Song("A", "T"), Song("A", "U"));
    // An empty artist is still an artist, so it must not compare equal to a missing one.
    EXPECT_NE(Song("", "T"), Song(std::nullopt, "T"));
    // A precomposed é and e followed by a combining acute accent are one text.
    const Song composed("Caf\u00E9", "Cr\u00E8me");
    const Song decomposed("Cafe\u0301", "Cre\u0300me");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(hash(composed), hash(decomposed));
    // Equal songs must hash alike or the set would keep both spellings. Three songs go in, the
    // first two collapse into one, and the song without an artist stays apart, leaving 2.
    std::unordered_set<Song> set{composed, decomposed, Song(std::nullopt, "Cr\u00E8me")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Song, JSONWritesArtistOnlyWhenPresent) {
    EXPECT_EQ(json(Song("A", "T")).dump(), R"({"artist":"A","title":"T"})");
    EXPECT_EQ(json(Song(std::nullopt, "T")).dump(), R"({"title":"T"})");
    for (const Song& s : {Song("Ünïcode ★", "T \"quoted\""), Song(std::nullopt, "")}) {
        EXPECT_EQ(json::parse(json(s).dump()).get<Song>(), s);
        EXPECT_EQ(json::parse(json(s).dump()).get<Song>().artist, s.artist);
    }
}

TEST(Song, JSONReadingIsStrict) {
    struct Case {
        const char* text;
        std::optional<Song> expected;  // nullopt: reading fails
    };
    // A null artist counts as missing and unknown keys are ignored, but the title must be present
    // and be a string.
    const Case cases[] = {
        {R"({"artist":"A","title":"T"})", Song("A", "T")},
        {R"({"title":"T"})", Song(std::nullopt, "T")},
        {R"({"artist":null,"title":"T"})", Song(std::nullopt, "T")},
        {R"({"title":"T","other":1})", Song(std::nullopt, "T")},
        {R"({"artist":"A"})", std::nullopt},
        {R"({"artist":"A","title":null})", std::nullopt},
        {R"({"artist":"A","title":5})", std::nullopt},
        {R"({"artist":7,"title":"T"})", std::nullopt},
        {R"({"artist":["A"],"title":"T"})", std::nullopt},
        {R"(["A","T"])", std::nullopt},
        {R"("T")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text is valid JSON, so parsing stays outside the throw check and a failure can only
        // come from the conversion to Song.
        const json j = json::parse(c.text);
        if (c.expected) {
            const Song s = j.get<Song>();
            EXPECT_EQ(s, *c.expected);
            EXPECT_EQ(s.artist.has_value(), c.expected->artist.has_value());
        } else {
            EXPECT_THROW(j.get<Song>(), KitJSON::DecodingError);
        }
    }
}
