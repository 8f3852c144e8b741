/*
 * Tests the in-memory library: favourites and their folders, recently played stations, song
 * history, failure counts, hidden and removed stations, and the refreshing of stored station
 * copies. Tests build a Library, call its operations with times given in plain seconds and read
 * its public lists directly; some fill those lists by hand to get a state the operations would not
 * produce. The batch operations are compared with a second library on which the one-station
 * operations run in turn, so those define the right result.
 */
#include "kit/library/Library.h"
#include "tests/support/TestStation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace tolvane {
namespace {

using namespace std::chrono;

Date t(int64_t secondsSinceEpoch) {
    return Date(duration_cast<microseconds>(seconds(secondsSinceEpoch)));
}

std::vector<std::string> favoriteIDs(const Library& lib) {
    std::vector<std::string> ids;
    for (const auto& f : lib.favorites) ids.push_back(f.station.id);
    return ids;
}

std::vector<std::string> recentIDs(const Library& lib) {
    std::vector<std::string> ids;
    for (const auto& r : lib.recents) ids.push_back(r.station.id);
    return ids;
}

// The second toggle of station 1 names folder b although the favourite is in a, and still removes
// it. Toggled once more it goes to the end with the new date, hence the order 2, 1.
TEST(LibraryFavorites, ToggleRemovesWhateverTheFolderAndAppendsAnewWithTheNewFolder) {
    Library lib;
    const Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_TRUE(lib.toggleFavorite(testStation({.id = "1"}), a, t(10)));
    EXPECT_TRUE(lib.toggleFavorite(testStation({.id = "2"}), std::nullopt, t(20)));
    EXPECT_TRUE(lib.isFavorite("1"));
    EXPECT_FALSE(lib.toggleFavorite(testStation({.id = "1"}), b, t(30)));
    EXPECT_FALSE(lib.isFavorite("1"));
    EXPECT_TRUE(lib.toggleFavorite(testStation({.id = "1"}), b, t(40)));
    EXPECT_EQ(favoriteIDs(lib), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(lib.favorites[1].folderID, b);
    EXPECT_EQ(lib.favorites[1].added, t(40));
}

// For a station that is already a favourite, adding it without a folder changes nothing: the copy
// named Old, its folder and the date t(10) stay.
TEST(LibraryFavorites, AddKeepsTheFolderWithoutOneAndMovesWithOneEvenToAnUnknownFolder) {
    Library lib;
    const Uuid folder = lib.createFolder("Jazz");
    lib.addFavorite(testStation({.id = "1", .name = "Old"}), folder, t(10));
    lib.addFavorite(testStation({.id = "1", .name = "New"}), std::nullopt, t(20));
    ASSERT_EQ(lib.favorites.size(), 1u);
    EXPECT_EQ(lib.favorites[0].folderID, folder);
    EXPECT_EQ(lib.favorites[0].station.name, "Old");
    EXPECT_EQ(lib.favorites[0].added, t(10));
    const Uuid unknown = Uuid::random();
    // The folder is not looked up here, unlike in moveFavorite, so a folder identifier the library
    // does not hold is stored as given.
    lib.addFavorite(testStation({.id = "1"}), unknown, t(30));
    EXPECT_EQ(lib.favorites[0].folderID, unknown);
}

TEST(LibraryFavorites, MoveChecksTheFolderAndNoFolderLeavesIt) {
    Library lib;
    const Uuid folder = lib.createFolder("Jazz");
    lib.addFavorite(testStation({.id = "1"}), folder, t(10));
    lib.moveFavorite("1", Uuid::random());
    EXPECT_EQ(lib.favorites[0].folderID, folder);
    lib.moveFavorite("1", std::nullopt);
    EXPECT_EQ(lib.favorites[0].folderID, std::nullopt);
    lib.moveFavorite("1", folder);
    EXPECT_EQ(lib.favorites[0].folderID, folder);
}

TEST(LibraryFavorites, InFolderAndRemove) {
    Library lib;
    const Uuid folder = lib.createFolder("A");
    lib.addFavorite(testStation({.id = "1"}), folder, t(1));
    lib.addFavorite(testStation({.id = "2"}), std::nullopt, t(2));
    lib.addFavorite(testStation({.id = "3"}), folder, t(3));
    // nullopt asks for the favourites of all folders, not for those without one; the latter would
    // give 1 here.
    EXPECT_EQ(lib.favoritesInFolder(std::nullopt).size(), 3u);
    const auto inFolder = lib.favoritesInFolder(folder);
    ASSERT_EQ(inFolder.size(), 2u);
    EXPECT_EQ(inFolder[1].station.id, "3");
    lib.removeFavorite("1");
    EXPECT_EQ(favoriteIDs(lib), (std::vector<std::string>{"2", "3"}));
}

struct FolderNameCase {
    std::vector<std::string> existing;
    std::string name;
    std::string expected;
};

class LibraryFolderName : public ::testing::TestWithParam<FolderNameCase> {};

TEST_P(LibraryFolderName, IsMadeUnique) {
    Library lib;
    for (const auto& n : GetParam().existing) lib.folders.push_back({Uuid::random(), n});
    const Uuid id = lib.createFolder(GetParam().name);
    EXPECT_EQ(lib.folders.back().id, id);
    EXPECT_EQ(lib.folders.back().name, GetParam().expected);
}

// Names are trimmed, a blank one becomes Folder, and a taken one gets the first free number from 2
// on, keeping the case as typed. For work, both Work and Work 2 are taken when case is ignored, so
// it becomes work 3. Straße matches STRASSE, which takes full case folding, while Café and Cafe
// remain different.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryFolderName,
                         ::testing::Values(FolderNameCase{{"Folder", "folder 2"}, "  ", "Folder 3"},
                                           FolderNameCase{{"Folder", "folder 2"}, "FOLDER", "FOLDER 3"},
                                           FolderNameCase{{}, "  Jazz\n", "Jazz"},
                                           FolderNameCase{{}, "\t\n", "Folder"},
                                           FolderNameCase{{"Work 2", "Work"}, "work", "work 3"},
                                           FolderNameCase{{"Straße"}, "STRASSE", "STRASSE 2"},
                                           FolderNameCase{{"Café"}, "Cafe", "Cafe"}));

// The operations over many stations leave the library as the one-station operations would, one
// station after another: with stations named twice, favourites kept twice (a file may hold them),
// favourites in folders, stations unknown to the lookup and a folder that does not exist.
struct BatchCase {
    const char* name;
    std::vector<std::string> ids;
    bool knownFolder;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BatchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BatchCase& c, std::ostream* out) {
    *out << c.name;
}

class LibraryBatches : public ::testing::TestWithParam<BatchCase> {
protected:
    // Station a is in the list twice, once in the folder and once outside, with different names,
    // so a comparison shows which copy was changed or removed. Calls within one test use the same
    // folder identifier and so give equal libraries.
    Library start() const {
        Library lib;
        lib.folders.push_back({folder, "Jazz"});
        lib.favorites.push_back({testStation({.id = "a", .name = "A"}), folder, t(1)});
        lib.favorites.push_back({testStation({.id = "b", .name = "B"}), std::nullopt, t(2)});
        lib.favorites.push_back({testStation({.id = "a", .name = "A again"}), std::nullopt, t(3)});
        lib.favorites.push_back({testStation({.id = "c", .name = "C"}), folder, t(4)});
        return lib;
    }
    // With an unknown folder each call makes a new identifier, so a test has to call this once and
    // pass the same value to both libraries.
    std::optional<Uuid> target() const { return GetParam().knownFolder ? folder : Uuid::random(); }
    std::vector<Station> stations() const {
        std::vector<Station> out;
        for (const std::string& id : GetParam().ids)
            out.push_back(testStation({.id = id, .name = "New " + id}));
        return out;
    }
    // The name starts with Found, where stations() uses New, so the comparison also shows that a
    // favourite was made from the looked-up copy.
    static std::optional<Station> find(std::string_view id) {
        if (id.starts_with("unknown")) return std::nullopt;
        return testStation({.id = std::string(id), .name = "Found " + std::string(id)});
    }

    Uuid folder = Uuid::random();
};

TEST_P(LibraryBatches, AreTheOneStationOperationsInTurn) {
    const std::optional<Uuid> into = target();
    for (const std::optional<Uuid>& folderID : {into, std::optional<Uuid>()}) {
        Library one = start(), batch = start();
        // In the case named twice, x is toggled three times: added, removed and added again, so it
        // has to end up as a favourite behind the others.
        for (const Station& s : stations()) one.toggleFavorite(s, folderID, t(9));
        batch.toggleFavorites(stations(), folderID, t(9));
        EXPECT_EQ(batch.favorites, one.favorites) << "toggle";

        one = start(), batch = start();
        for (const Station& s : stations()) one.addFavorite(s, folderID, t(9));
        batch.addFavorites(stations(), folderID, t(9));
        EXPECT_EQ(batch.favorites, one.favorites) << "add";

        one = start(), batch = start();
        for (const std::string& id : GetParam().ids) one.moveFavorite(id, folderID);
        batch.moveFavorites(GetParam().ids, folderID);
        EXPECT_EQ(batch.favorites, one.favorites) << "move";

        one = start(), batch = start();
        for (const std::string& id : GetParam().ids) {
            std::optional<Station> found;
            // An existing favourite is only moved, and the lookup is not asked for it. A station
            // that is no favourite is added when the lookup finds it. In missingFolder the first x
            // is therefore added with the unknown folder, while the second x is by then a
            // favourite and goes to moveFavorite, which ignores that folder.
            if (!one.isFavorite(id)) found = find(id);
            if (found)
                one.addFavorite(*found, folderID, t(9));
            else
                one.moveFavorite(id, folderID);
        }
        batch.fileFavorites(GetParam().ids, folderID, t(9), find);
        EXPECT_EQ(batch.favorites, one.favorites) << "file";
    }
    Library one = start(), batch = start();
    for (const std::string& id : GetParam().ids) one.removeFavorite(id);
    batch.removeFavorites(GetParam().ids);
    EXPECT_EQ(batch.favorites, one.favorites) << "remove";
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryBatches,
                         ::testing::Values(BatchCase{"none", {}, true},
                                           BatchCase{"newOnes", {"x", "y", "z"}, true},
                                           BatchCase{"mixed", {"x", "a", "y", "c"}, true},
                                           BatchCase{"twice", {"x", "a", "x", "a", "b", "x"}, true},
                                           BatchCase{"unknown", {"unknown1", "b", "unknown1", "w"}, true},
                                           BatchCase{"missingFolder", {"a", "x", "c", "x"}, false}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) {
                             return std::string(info.param.name);
                         });

// A blank new name leaves the old one. Unlike createFolder, a rename does not number a name that
// is already taken, so both folders end up as B.
TEST(LibraryFolders, RenameTrimsKeepsOnBlankAndAllowsDuplicates) {
    Library lib;
    const Uuid a = lib.createFolder("A");
    lib.createFolder("B");
    lib.renameFolder(a, "  \n");
    EXPECT_EQ(lib.folders[0].name, "A");
    lib.renameFolder(a, " B \n");
    EXPECT_EQ(lib.folders[0].name, "B");
    lib.renameFolder(Uuid::random(), "C");
    EXPECT_EQ(lib.folders[1].name, "B");
}

TEST(LibraryFolders, DeleteLeavesTheFavoritesInNoFolder) {
    Library lib;
    const Uuid a = lib.createFolder("A");
    lib.addFavorite(testStation({.id = "1"}), a, t(1));
    lib.deleteFolder(a);
    EXPECT_TRUE(lib.folders.empty());
    ASSERT_EQ(lib.favorites.size(), 1u);
    EXPECT_EQ(lib.favorites[0].folderID, std::nullopt);
}

// After the loop 99 is first and 0 last. Playing 50 again moves its entry instead of adding one,
// so nothing is dropped; the new station is the 101st, which pushes out 0 and leaves 1 last.
TEST(LibraryRecents, MovesToTheFrontAndKeepsAtMostOneHundred) {
    Library lib;
    for (int i = 0; i < 100; ++i) lib.recordRecent(testStation({.id = std::to_string(i)}), t(i));
    lib.recordRecent(testStation({.id = "50"}), t(1000));
    EXPECT_EQ(lib.recents.size(), 100u);
    EXPECT_EQ(lib.recents[0].station.id, "50");
    EXPECT_EQ(lib.recents[0].played, t(1000));
    EXPECT_EQ(lib.recents.back().station.id, "0");
    lib.recordRecent(testStation({.id = "new"}), t(2000));
    EXPECT_EQ(lib.recents.size(), 100u);
    EXPECT_EQ(lib.recents.back().station.id, "1");
}

TEST(LibraryRecents, ALongerListFromAFileIsTrimmedByTheNextPlay) {
    Library lib;
    // Filling the list directly gets past the limit of recordRecent. One play then has to cut 151
    // entries to 100, not just drop one.
    for (int i = 0; i < 150; ++i) lib.recents.push_back({testStation({.id = std::to_string(i)}), t(i)});
    lib.recordRecent(testStation({.id = "x"}), t(1000));
    EXPECT_EQ(lib.recents.size(), 100u);
    EXPECT_EQ(lib.recents.front().station.id, "x");
}

struct SongCase {
    const char* name;
    std::vector<std::tuple<std::string, Song, int64_t>> earlier;  // station, song, heard
    std::string stationID;
    Song song;
    int64_t heard;
    bool stored;
};

class LibrarySongs : public ::testing::TestWithParam<SongCase> {};

TEST_P(LibrarySongs, RepeatWindow) {
    const auto& c = GetParam();
    Library lib;
    for (const auto& [id, song, heard] : c.earlier)
        ASSERT_TRUE(lib.recordSong(song, testStation({.id = id}), t(heard)));
    const auto before = lib.history.size();
    EXPECT_EQ(lib.recordSong(c.song, testStation({.id = c.stationID, .name = "Name"}), t(c.heard)), c.stored);
    EXPECT_EQ(lib.history.size(), before + (c.stored ? 1 : 0));
    if (c.stored) {
        EXPECT_EQ(lib.history[0].song, c.song);
        EXPECT_EQ(lib.history[0].stationID, c.stationID);
        EXPECT_EQ(lib.history[0].stationName, "Name");
        EXPECT_EQ(lib.history[0].heard, t(c.heard));
    }
}

const Song songA("Artist", "A"), songB("Artist", "B");

// The window is 1200 seconds and its end is outside: 1199 is refused and 1200 stored. A play dated
// before the stored one gives 1000 - 5000 = -4000, which is below 1200 and refused as well. The
// comparison is with the newest entry of the same station, so song B in between lets A in again if
// s played it, but not if o did.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySongs,
    ::testing::Values(
        SongCase{"SameAfter1199", {{"s", songA, 0}}, "s", songA, 1199, false},
        SongCase{"SameAfter1200", {{"s", songA, 0}}, "s", songA, 1200, true},
        SongCase{"SameEarlierDate", {{"s", songA, 5000}}, "s", songA, 1000, false},
        SongCase{"OnlyNewestOfStationCompared", {{"s", songA, 0}, {"s", songB, 10}}, "s", songA, 20, true},
        SongCase{"OtherStationsSkipped", {{"s", songA, 0}, {"o", songB, 10}}, "s", songA, 20, false},
        SongCase{"TwoStations", {{"s", songA, 0}}, "o", songA, 10, true},
        SongCase{"ArtistMatters", {{"s", songA, 0}}, "s", Song(std::nullopt, "A"), 10, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibrarySongs, HistoryKeepsAtMostFiveThousandNewestFirst) {
    Library lib;
    for (int i = 0; i < 5000; ++i)
        lib.history.push_back({Uuid::random(), Song(std::nullopt, "T"), "s", "S", t(5000 - i)});
    const auto oldest = lib.history.back().id;
    const auto secondOldest = lib.history[4998].id;
    // The history is full, and the title differs from the newest one of station s, so the song is
    // stored and the entry at t(1) drops out.
    EXPECT_TRUE(lib.recordSong(Song(std::nullopt, "New"), testStation({.id = "s"}), t(10000)));
    EXPECT_EQ(lib.history.size(), 5000u);
    EXPECT_EQ(lib.history.front().song.title, "New");
    EXPECT_EQ(lib.history.back().id, secondOldest);
    EXPECT_NE(lib.history.back().id, oldest);
    EXPECT_NE(lib.history.front().id, lib.history[1].id);
    lib.clearHistory();
    EXPECT_TRUE(lib.history.empty());
}

// recordFailure returns true from the second failure on and keeps counting. unhide sets the count
// back, so the next failure is a first one again. clearFailure erases that one too; otherwise the
// last call would be the second failure and return true.
TEST(LibraryFailures, SecondFailureHidesAndUnhideResetsTheCount) {
    Library lib;
    EXPECT_FALSE(lib.recordFailure("s"));
    EXPECT_EQ(lib.hidden.count("s"), 0u);
    EXPECT_TRUE(lib.recordFailure("s"));
    EXPECT_EQ(lib.hidden.count("s"), 1u);
    EXPECT_TRUE(lib.recordFailure("s"));
    EXPECT_EQ(lib.failures.at("s"), 3);
    lib.unhide("s");
    EXPECT_EQ(lib.hidden.count("s"), 0u);
    EXPECT_FALSE(lib.recordFailure("s"));
    lib.clearFailure("s");
    EXPECT_EQ(lib.failures.count("s"), 0u);
    EXPECT_FALSE(lib.recordFailure("s"));
}

TEST(LibraryRemovals, DropRecentsKeepFavoritesAndExclude) {
    Library lib;
    lib.addFavorite(testStation({.id = "1"}), std::nullopt, t(1));
    lib.recordRecent(testStation({.id = "1"}), t(2));
    lib.recordRecent(testStation({.id = "2"}), t(3));
    lib.hide("3");
    lib.applyRemovals({});
    EXPECT_TRUE(lib.removed.empty());
    lib.applyRemovals({"1"});
    EXPECT_TRUE(lib.isFavorite("1"));
    EXPECT_EQ(recentIDs(lib), (std::vector<std::string>{"2"}));
    EXPECT_FALSE(lib.isAvailable("1"));
    EXPECT_TRUE(lib.isAvailable("2"));
    EXPECT_TRUE(sameTexts(lib.excludedIDs(), TextSet{"1", "3"}));
}

// Only the station copy inside an entry is replaced; folder and dates stay. When an identifier
// comes twice the first copy counts, and station 9, which the refresh does not mention, keeps its
// old copy.
TEST(LibraryRefresh, ReplacesCopiesFirstOneWinsAndKeepsDates) {
    Library lib;
    const Uuid folder = Uuid::random();
    lib.addFavorite(testStation({.id = "1", .name = "Old"}), folder, t(1));
    lib.addFavorite(testStation({.id = "9", .name = "Kept"}), std::nullopt, t(2));
    lib.recordRecent(testStation({.id = "1", .name = "Old"}), t(3));
    const Library before = lib;
    lib.refreshStations({});
    EXPECT_EQ(lib, before);
    lib.refreshStations(
        {testStation({.id = "1", .name = "First"}), testStation({.id = "1", .name = "Second"})});
    EXPECT_EQ(lib.favorites[0].station.name, "First");
    EXPECT_EQ(lib.favorites[0].folderID, folder);
    EXPECT_EQ(lib.favorites[0].added, t(1));
    EXPECT_EQ(lib.favorites[1].station.name, "Kept");
    EXPECT_EQ(lib.recents[0].station.name, "First");
    EXPECT_EQ(lib.recents[0].played, t(3));
}

TEST(LibraryRecords, EqualityAndHashFollowEveryField) {
    const Favorite a{testStation({.id = "1"}), std::nullopt, t(1)};
    Favorite b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Favorite>{}(a), std::hash<Favorite>{}(b));
    // A default Uuid is still a value and must not be taken for no folder, in equality or in the
    // hash.
    b.folderID = Uuid{};
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<Favorite>{}(a), std::hash<Favorite>{}(b));
    const SongPlay p{Uuid::random(), Song("A", "T"), "s", "S", t(1)};
    SongPlay q = p;
    q.song.artist.reset();
    EXPECT_NE(p, q);
    EXPECT_EQ(std::hash<SongPlay>{}(p), std::hash<SongPlay>{}(SongPlay(p)));
}

}  // namespace
}  // namespace tolvane
