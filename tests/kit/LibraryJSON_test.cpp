/*
 * Checks the JSON form of a Library, both the exact text written and what is accepted when read.
 * The writing tests build libraries in memory, encode them and look at the bytes or decode them
 * again. The reading tests start from handwritten JSON, pieced together from the shared fragments
 * for a station, an id and a song play. Missing or null parts at the top level are forgiven, but
 * one bad entry further down must make decode throw for the whole file.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "kit/base/KitJSON.h"
#include "kit/library/Library.h"
#include "kit/library/LibraryJSON.h"

namespace tolvane {
namespace {

using namespace std::chrono;

Date t(int64_t secondsSinceEpoch) {
    return Date(duration_cast<microseconds>(seconds(secondsSinceEpoch)));
}

// Compared byte for byte, so a change in key order, spacing or the form of an empty value shows
// up. It also serves as the valid text that the broken cases cut short or extend.
const std::string emptyBytes =
    R"({"collections":[],"failures":{},"favorites":[],"folders":[],"hidden":[],"history":[],"recents":[],"removed":[]})";

// A station that reads back equal: trimmed name, normalised tags without commas, lower-case
// languages, valid coordinates and a whole-second change date.
Station fullStation(std::string id, std::string name) {
    return Station({.id = std::move(id),
                    .name = std::move(name),
                    .url = "http://example.invalid/stream",
                    .urlResolved = "https://example.invalid/r",
                    .homepage = "https://example.invalid",
                    .favicon = "https://example.invalid/logo.png",
                    .tags = {"jazz", "smooth jazz"},
                    .country = "Germany",
                    .countryCode = "DE",
                    .state = "Berlin",
                    .languages = {"german", "english"},
                    .codec = "MP3",
                    .bitrate = 128,
                    .lastCheckOK = true,
                    .votes = 12,
                    .clickCount = 345,
                    .clickTrend = -3,
                    .latitude = 52.5,
                    .longitude = 13.4,
                    .lastChange = t(1700000000)});
}

// Puts something in each of the eight parts of the library, so that a part lost in writing or
// reading makes the round trip fail. Times are whole seconds, because fractions would not come
// back.
Library fullLibrary() {
    Library lib;
    const Uuid folder = lib.createFolder("Jazz \"quoted\"");
    lib.createFolder("Ünïcode ★");
    // One favorite is in a folder and the next in none, which covers both forms of the optional
    // folder id.
    lib.addFavorite(fullStation("fav-1", "One"), folder, t(1000));
    lib.addFavorite(fullStation("fav-2", "Two"), std::nullopt, t(1001));
    lib.recordRecent(fullStation("rec-1", "Three"), t(2000));
    lib.recordSong(Song("Artist", "Title, with comma"), fullStation("rec-1", "Three"), t(3000));
    // A line break, a backslash, quotes and a control character all have to be escaped in JSON.
    // The missing artist covers the optional field.
    lib.recordSong(Song(std::nullopt, "Line\nbreak \\ and \"quotes\" \x01"), fullStation("rec-1", "Three"),
                   t(3001));
    SmartCollection collection;
    collection.id = Uuid::random();
    collection.name = "Collection";
    collection.filter.text = "rock";
    collection.filter.tags = {"rock", "indie"};
    collection.filter.minBitrate = 128;
    collection.sort = StationSort::votes;
    collection.symbol = "star";
    lib.collections.push_back(collection);
    // Given out of order here and in the two sets below, so sorted output does not come from the
    // order of insertion.
    lib.failures = {{"b", 1}, {"a", 2}};
    lib.hidden = {"z", "a", "m"};
    lib.removed = {"r2", "r1"};
    return lib;
}

TEST(LibraryJSON, EmptyLibraryGivesTheEightKeysInSortedOrder) {
    EXPECT_EQ(LibraryJSON::encode(Library()), emptyBytes);
    EXPECT_EQ(LibraryJSON::decode(emptyBytes), Library());
}

TEST(LibraryJSON, FullLibraryRoundTripsUnchangedAndWritesTheSameBytes) {
    const Library lib = fullLibrary();
    const std::string bytes = LibraryJSON::encode(lib);
    const Library back = LibraryJSON::decode(bytes);
    // Equality of the libraries shows that nothing was lost; equality of the bytes below shows
    // that saving again without a change gives an identical file. The collection's id is random,
    // so the text cannot be compared with a fixed one.
    EXPECT_EQ(back, lib);
    EXPECT_EQ(LibraryJSON::encode(back), bytes);
}

TEST(LibraryJSON, SetsAndMapsAreWrittenSortedAndUuidsInUpperCase) {
    Library lib;
    lib.hidden = {"c", "a", "b"};
    lib.failures = {{"y", 1}, {"x", 2}};
    // Parsed from lower case on purpose, so that the upper case expected below has to come from
    // the writer.
    const Uuid id = *Uuid::parse("0e5c2d3a-1b2c-4d5e-8f90-a1b2c3d4e5f6");
    lib.folders.push_back({id, "F"});
    const auto bytes = LibraryJSON::encode(lib);
    EXPECT_NE(bytes.find(R"("failures":{"x":2,"y":1})"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"("hidden":["a","b","c"])"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(R"("folders":[{"id":"0E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F6","name":"F"}])"),
              std::string::npos)
        << bytes;
}

TEST(LibraryJSON, FractionsOfASecondAreNotWritten) {
    Library lib;
    // 1000.5 seconds after the epoch is 00:16:40 and a half; the half is dropped, not rounded up.
    lib.recordRecent(fullStation("s", "S"), t(1000) + milliseconds(500));
    const auto bytes = LibraryJSON::encode(lib);
    EXPECT_NE(bytes.find(R"("played":"1970-01-01T00:16:40Z")"), std::string::npos) << bytes;
    // The library read back differs from the first by that half second, which is why the
    // round-trip fixture keeps to whole seconds.
    EXPECT_NE(LibraryJSON::decode(bytes), lib);
}

TEST(LibraryJSON, IllFormedTextStillGivesAReadableFile) {
    Library lib;
    // The bytes FF and FE cannot occur in UTF-8, and JSON text has to be valid Unicode. Each one
    // is replaced by its own U+FFFD, so the play survives with a slightly altered title.
    lib.recordSong(Song(std::nullopt, std::string("bad \xff\xfe byte")), fullStation("s", "S"), t(1));
    const Library back = LibraryJSON::decode(LibraryJSON::encode(lib));
    ASSERT_EQ(back.history.size(), 1u);
    EXPECT_EQ(back.history[0].song.title, "bad \uFFFD\uFFFD byte");
}

// The smallest station used in the favorites and recents below; a case built on it fails because
// of what surrounds it, not because of the station.
const std::string station = R"({"stationuuid":"abc","name":"Radio"})";
// The quotes are part of the string, so it can be inserted directly as a JSON value. It must stay
// above songPlay, which is built from it when the program starts.
const std::string uuid = R"("0E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F6")";
const std::string songPlay = R"({"heard":"2026-03-01T09:30:00Z","id":)" + uuid +
                             R"(,"song":{"title":"T"},"stationID":"s","stationName":"S"})";

struct ReadCase {
    const char* name;
    std::string json;
};

class LibraryJSONUnreadable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LibraryJSONUnreadable, FailsTheWholeFile) {
    // Only DecodingError counts; any other exception, or a library returned with the bad entry
    // left out, fails the test.
    EXPECT_THROW(LibraryJSON::decode(GetParam().json), KitJSON::DecodingError) << GetParam().json;
}

// Cases range from text that is not JSON to a wrong type deep in one entry. Truncated stops after
// 40 bytes, in the middle of the favorites key. SongPlayWithoutStationName puts two good plays
// before the broken one, so keeping the readable entries would not pass. FailureFraction shows
// that a count must be a whole number, and FavoriteStationWithoutID that an empty id is as bad as
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryJSONUnreadable,
    ::testing::Values(
        ReadCase{"NotJSON", "library"}, ReadCase{"Empty", ""}, ReadCase{"TopArray", "[]"},
        ReadCase{"TopNumber", "5"}, ReadCase{"Truncated", emptyBytes.substr(0, 40)},
        ReadCase{"TrailingText", emptyBytes + "x"}, ReadCase{"TwoObjects", "{} {}"},
        ReadCase{"FavoritesNotArray", R"({"favorites":{}})"},
        ReadCase{"FailuresNotObject", R"({"failures":[]})"},
        ReadCase{"FailureText", R"({"failures":{"a":"1"}})"},
        ReadCase{"FailureFraction", R"({"failures":{"a":1.5}})"},
        ReadCase{"HiddenNumber", R"({"hidden":["a",1]})"}, ReadCase{"RemovedNotArray", R"({"removed":"a"})"},
        ReadCase{"FavoriteWithoutAdded", R"({"favorites":[{"station":)" + station + "}]}"},
        ReadCase{"FavoriteWithoutStation", R"({"favorites":[{"added":"2026-03-01T09:30:00Z"}]})"},
        ReadCase{"FavoriteBadDate", R"({"favorites":[{"added":"yesterday","station":)" + station + "}]}"},
        ReadCase{"FavoriteNumericDate", R"({"favorites":[{"added":5,"station":)" + station + "}]}"},
        ReadCase{
            "FavoriteBadFolderID",
            R"({"favorites":[{"added":"2026-03-01T09:30:00Z","folderID":"x","station":)" + station + "}]}"},
        ReadCase{
            "FavoriteNumericFolderID",
            R"({"favorites":[{"added":"2026-03-01T09:30:00Z","folderID":7,"station":)" + station + "}]}"},
        ReadCase{
            "FavoriteStationWithoutID",
            R"({"favorites":[{"added":"2026-03-01T09:30:00Z","station":{"stationuuid":"","name":"R"}}]})"},
        ReadCase{"FavoriteStationNotObject",
                 R"({"favorites":[{"added":"2026-03-01T09:30:00Z","station":"abc"}]})"},
        ReadCase{"FolderWithoutName", R"({"folders":[{"id":)" + uuid + "}]}"},
        ReadCase{"FolderBadID", R"({"folders":[{"id":"1234","name":"F"}]})"},
        ReadCase{"FolderNullName", R"({"folders":[{"id":)" + uuid + R"(,"name":null}]})"},
        ReadCase{"RecentWithoutPlayed", R"({"recents":[{"station":)" + station + "}]}"},
        ReadCase{"RecentNotObject", R"({"recents":[1]})"},
        ReadCase{"SongPlayWithoutStationName", R"({"history":[)" + songPlay + "," + songPlay + "," +
                                                   R"({"heard":"2026-03-01T09:30:00Z","id":)" + uuid +
                                                   R"(,"song":{"title":"T"},"stationID":"s"}]})"},
        ReadCase{"SongWithoutTitle", R"({"history":[{"heard":"2026-03-01T09:30:00Z","id":)" + uuid +
                                         R"(,"song":{"artist":"A"},"stationID":"s","stationName":"S"}]})"},
        ReadCase{"SongArtistNumber",
                 R"({"history":[{"heard":"2026-03-01T09:30:00Z","id":)" + uuid +
                     R"(,"song":{"artist":1,"title":"T"},"stationID":"s","stationName":"S"}]})"},
        ReadCase{"CollectionNotObject", R"({"collections":[3]})"},
        ReadCase{"CollectionMissingSymbol",
                 R"({"collections":[{"id":)" + uuid + R"(,"name":"C","sort":"name"}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The unknown key "other" is ignored as well. Null is accepted here at the top level, while a null
// folder name is refused by the cases above.
TEST(LibraryJSON, MissingOrNullTopLevelKeysReadAsEmpty) {
    EXPECT_EQ(LibraryJSON::decode("{}"), Library());
    EXPECT_EQ(LibraryJSON::decode(
                  R"({"favorites":null,"folders":null,"recents":null,"history":null,)"
                  R"("collections":null,"failures":null,"hidden":null,"removed":null,"other":[1]})"),
              Library());
}

TEST(LibraryJSON, FavoriteWithoutOrWithNullFolderIsInNoFolderAndWritesNoKey) {
    // The first text leaves the key out and the second sets it to null. The second brings its own
    // comma, so both fit between the date and the station.
    for (const std::string& folder : {std::string(), std::string(R"("folderID":null,)")}) {
        const Library lib = LibraryJSON::decode(R"({"favorites":[{"added":"2026-03-01T09:30:00Z",)" + folder +
                                                R"("station":)" + station + "}]}");
        ASSERT_EQ(lib.favorites.size(), 1u);
        EXPECT_EQ(lib.favorites[0].folderID, std::nullopt);
        EXPECT_EQ(lib.favorites[0].station.id, "abc");
        // Null is not written back: both inputs end up as the same text, without the key.
        EXPECT_EQ(LibraryJSON::encode(lib).find("folderID"), std::string::npos);
    }
}

TEST(LibraryJSON, ReadingKeepsEveryEntryAndMergesDuplicateSetMembers) {
    std::string recents;
    // The ids s0 to s149 differ, so none of the entries can be merged as a duplicate, and a limit
    // on recents applied while reading would show in the count. These stations have no name, which
    // reading accepts.
    for (int i = 0; i < 150; ++i) {
        if (i) recents += ',';
        recents +=
            R"({"played":"2026-03-01T09:30:00Z","station":{"stationuuid":"s)" + std::to_string(i) + R"("}})";
    }
    const Library lib =
        LibraryJSON::decode(R"({"recents":[)" + recents + R"(],"hidden":["a","a","b"],"removed":[" x "]})");
    EXPECT_EQ(lib.recents.size(), 150u);
    EXPECT_EQ(lib.hidden, (std::set<std::string, std::less<>>{"a", "b"}));
    // The spaces around x survive: members of the sets are kept exactly as read, not trimmed.
    EXPECT_EQ(lib.removed, (std::set<std::string, std::less<>>{" x "}));
}

TEST(LibraryJSON, AcceptsLowerCaseUuidsAndWritesThemUpperCase) {
    const Library lib =
        LibraryJSON::decode(R"({"folders":[{"id":"0e5c2d3a-1b2c-4d5e-8f90-a1b2c3d4e5f6","name":"F"}]})");
    ASSERT_EQ(lib.folders.size(), 1u);
    // An id has one written form whichever case it was read in, so the text changes on the first
    // save even though the folder is the same.
    EXPECT_NE(LibraryJSON::encode(lib).find("0E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F6"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
