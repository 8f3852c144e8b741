/*
 * Runs CatalogStore against real files in a temporary folder: what it loads, what it falls back
 * to, and what it leaves on disk after a save. Loading tries the cache first and takes the
 * snapshot when the cache cannot be used. The two are judged differently: one bad station spoils a
 * whole cache, while a snapshot merely loses its bad stations. The save tests then check the exact
 * bytes, the round trip and the state of the folder after a failure.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "kit/base/Files.h"
#include "kit/base/ISODate.h"
#include "kit/directory/CatalogStore.h"

using namespace tolvane;
namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for one test and deletes it with its contents when the test ends, also when
// an ASSERT returns early.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern must
        // be a modifiable string. The result is copied into path_ before that string goes away.
        std::string pattern = (fs::temp_directory_path() / "tolvane-catalog-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The overload with an error code reports failures without throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

void write(const std::string& path, const std::string& contents) {
    // The stream is a temporary and closes at the end of this statement, so the contents are in
    // the file before the caller loads it.
    std::ofstream(path, std::ios::binary) << contents;
}

std::string read(const std::string& path) {
    std::string contents;
    // readFile returns an error that is false on success.
    EXPECT_FALSE(files::readFile(path, contents)) << path;
    return contents;
}

// A snapshot of two stations: the first good, the second without identifier.
const std::string snapshotJSON =
    R"([{"stationuuid":"snap-1","name":"Snapshot One","votes":"3"},{"name":"no id"}])";

// Votes arrive as text and the latitude is unreadable, yet the station is usable: "12" is read as
// 12, and a bad coordinate does not discard the station.
const std::string goodStation = R"({"stationuuid":"cache-1","name":"Cached","votes":"12","geo_lat":"x"})";

// The parts are raw JSON and are inserted as they are. Text must bring its own quotes, which also
// lets a case pass a number or an object where text belongs.
std::string cacheWith(const std::string& fetched, const std::string& source, const std::string& stations) {
    return R"({"fetched":)" + fetched + R"(,"source":)" + source + R"(,"stations":)" + stations + "}";
}

struct LoadCase {
    const char* label;
    std::optional<std::string> cache;  // nothing: no cache file
    bool fromCache;                    // else from the snapshot
};

class CatalogStoreLoad : public testing::TestWithParam<LoadCase> {};

// A good snapshot is present in every case, so load must succeed each time. The identifier, date
// and source of the result tell which file was used.
TEST_P(CatalogStoreLoad, ReadsTheCacheElseTheSnapshot) {
    const auto& [label, cache, fromCache] = GetParam();
    TempFolder folder;
    write(folder / "stations.json", snapshotJSON);
    if (cache) write(folder / "catalog.json", *cache);
    const auto catalog = CatalogStore(folder / "catalog.json", folder / "stations.json").load();
    ASSERT_TRUE(catalog.has_value()) << label;
    // The snapshot holds two entries, but the one without an identifier is dropped, so both files
    // lead to a single station.
    ASSERT_EQ(catalog->stations.size(), 1u) << label;
    if (fromCache) {
        EXPECT_EQ(catalog->stations[0].id, "cache-1") << label;
        EXPECT_EQ(catalog->stations[0].votes, 12) << label;
        EXPECT_EQ(catalog->fetched, ISODate::parse("2026-03-01T09:30:00Z")) << label;
        EXPECT_EQ(catalog->source, Catalog::Source::directory) << label;
    } else {
        EXPECT_EQ(catalog->stations[0].id, "snap-1") << label;
        EXPECT_EQ(catalog->stations[0].votes, 3) << label;
        // The snapshot is a bare array without a date, so its catalog gets distantPast as the time
        // of fetching.
        EXPECT_EQ(catalog->fetched, ISODate::distantPast) << label;
        EXPECT_EQ(catalog->source, Catalog::Source::snapshot) << label;
    }
}

const std::string date = R"("2026-03-01T09:30:00Z")";
const std::string directory = R"("directory")";
// Built from goodStation, which must be defined above it: globals of one source file are
// initialized in the order of their definitions.
const std::string oneStation = "[" + goodStation + "]";

// Key order and extra keys do not matter, and 10:30 at +01:00 is the expected 09:30 UTC. A missing
// key, a wrong type, an empty list or a single bad station rejects the whole cache. The truncated
// case ends after 80 bytes, inside the key "stationuuid". In the UTF-8 case, C3 opens a two-byte
// sequence, but 28 is not a continuation byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogStoreLoad,
    testing::Values(
        LoadCase{"good cache", cacheWith(date, directory, oneStation), true},
        LoadCase{"keys in another order, extra keys",
                 R"({"x":[1,{"y":2}],"stations":)" + oneStation +
                     R"(,"source":"directory","fetched":"2026-03-01T09:30:00Z"})",
                 true},
        LoadCase{"offset date", cacheWith(R"("2026-03-01T10:30:00+01:00")", directory, oneStation), true},
        LoadCase{"no cache file", std::nullopt, false}, LoadCase{"0-byte cache", std::string(), false},
        LoadCase{"empty stations", cacheWith(date, directory, "[]"), false},
        LoadCase{"station without id", cacheWith(date, directory, R"([{"name":"no id"}])"), false},
        LoadCase{"one of two stations without id",
                 cacheWith(date, directory, "[" + goodStation + R"(,{"stationuuid":""}])"), false},
        LoadCase{"station that is no object", cacheWith(date, directory, "[" + goodStation + ",5]"), false},
        LoadCase{"other source", cacheWith(date, R"("cache")", oneStation), false},
        LoadCase{"source not text", cacheWith(date, "1", oneStation), false},
        LoadCase{"fetched not a date", cacheWith(R"("yesterday")", directory, oneStation), false},
        LoadCase{"fetched without zone", cacheWith(R"("2026-03-01T09:30:00")", directory, oneStation), false},
        LoadCase{"fetched as number", cacheWith("1772357400", directory, oneStation), false},
        LoadCase{"stations not an array", cacheWith(date, directory, goodStation), false},
        LoadCase{"no fetched", R"({"source":"directory","stations":)" + oneStation + "}", false},
        LoadCase{"no source", R"({"fetched":"2026-03-01T09:30:00Z","stations":)" + oneStation + "}", false},
        LoadCase{"no stations", R"({"fetched":"2026-03-01T09:30:00Z","source":"directory"})", false},
        LoadCase{"top level array", "[" + cacheWith(date, directory, oneStation) + "]", false},
        LoadCase{"truncated", cacheWith(date, directory, oneStation).substr(0, 80), false},
        LoadCase{"invalid UTF-8",
                 cacheWith(date, directory, "[{\"stationuuid\":\"cache-1\",\"name\":\"\xC3\x28\"}]"), false},
        LoadCase{"trailing text", cacheWith(date, directory, oneStation) + "{}", false}));

TEST(CatalogStore, LongCacheWithOneStationWithoutIdentifierGivesTheSnapshot) {
    // Puts the broken station first, in the middle and last, so that a check which skips part of a
    // long list is caught. SIZE_MAX matches no index and gives the intact list for comparison.
    for (const size_t brokenAt : {size_t{0}, size_t{2500}, size_t{4999}, SIZE_MAX}) {
        std::string stations = "[";
        for (size_t i = 0; i < 5000; ++i) {
            if (i > 0) stations += ',';
            stations += i == brokenAt ? std::string(R"({"name":"no id"})")
                                      : R"({"stationuuid":"c)" + std::to_string(i) + R"("})";
        }
        TempFolder folder;
        write(folder / "stations.json", snapshotJSON);
        write(folder / "catalog.json", cacheWith(date, directory, stations + "]"));
        const auto catalog = CatalogStore(folder / "catalog.json", folder / "stations.json").load();
        ASSERT_TRUE(catalog.has_value());
        if (brokenAt == SIZE_MAX) {
            ASSERT_EQ(catalog->stations.size(), 5000u);
            // Index and identifier agree, so the file order survives the loading of a long list.
            EXPECT_EQ(catalog->stations[4321].id, "c4321");
        } else {
            EXPECT_EQ(catalog->source, Catalog::Source::snapshot) << brokenAt;
        }
    }
}

// A list of the shortest stations: a file past the bound costs little to write but must not load.
std::string shortStations(size_t count) {
    std::string stations = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) stations += ',';
        stations += R"({"stationuuid":"s)" + std::to_string(i) + R"("})";
    }
    return stations + "]";
}

// The bound is inclusive for both files. One station more makes a file unreadable as a whole; the
// list is not cut to the bound.
TEST(CatalogStore, MoreStationsThanTheBoundMakeTheCacheAndTheSnapshotUnreadable) {
    const std::string atBound = shortStations(CatalogStore::maxStations);
    const std::string pastBound = shortStations(CatalogStore::maxStations + 1);
    TempFolder folder;
    // One store serves the whole test while the files under it are rewritten, so each load must
    // read the disk again.
    const CatalogStore store(folder / "catalog.json", folder / "stations.json");

    write(folder / "stations.json", atBound);
    ASSERT_TRUE(store.loadSnapshot().has_value());
    EXPECT_EQ(store.loadSnapshot()->stations.size(), CatalogStore::maxStations);
    write(folder / "stations.json", pastBound);
    EXPECT_FALSE(store.loadSnapshot().has_value());

    // The good snapshot has to be put back first. With the oversized one still in place, a
    // rejected cache would leave load with nothing to return.
    write(folder / "stations.json", snapshotJSON);
    write(folder / "catalog.json", cacheWith(date, directory, atBound));
    ASSERT_TRUE(store.load().has_value());
    EXPECT_EQ(store.load()->stations.size(), CatalogStore::maxStations);
    write(folder / "catalog.json", cacheWith(date, directory, pastBound));
    ASSERT_TRUE(store.load().has_value());
    EXPECT_EQ(store.load()->source, Catalog::Source::snapshot);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does here,
// so load must recognize that the path is not a regular file, or avoid the blocking open, and go
// on to the snapshot.
TEST(CatalogStore, ACacheThatIsAFIFOGivesTheSnapshotWithoutWaiting) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "catalog.json").c_str(), 0600), 0);
    write(folder / "stations.json", snapshotJSON);
    const CatalogStore store(folder / "catalog.json", folder / "stations.json");
    // Runs on another thread so that a blocked load can be timed out. The store is captured by
    // reference and outlives the task, because this future is destroyed before it and its
    // destructor waits.
    auto loaded = std::async(std::launch::async, [&store] { return store.load(); });
    if (loaded.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        // Let the blocked reader go, so that the failure is reported instead of hanging.
        const int writer = ::open((folder / "catalog.json").c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when the FIFO has no reader, hence the test of the
        // descriptor. Closing it at once gives a waiting reader the end of the file.
        if (writer >= 0) ::close(writer);
        loaded.wait();
        FAIL() << "load waited for a writer of the FIFO";
    }
    const auto catalog = loaded.get();
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(catalog->source, Catalog::Source::snapshot);
}

// There is no snapshot path, so the result can only come from the cache. Its source may be
// "snapshot", and then it keeps its own date, unlike a catalog read from the snapshot file.
TEST(CatalogStore, CacheFromASnapshotIsReturnedUnchangedAndStale) {
    TempFolder folder;
    write(folder / "catalog.json", cacheWith(date, R"("snapshot")", oneStation));
    const auto catalog = CatalogStore(folder / "catalog.json", std::nullopt).load();
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(catalog->source, Catalog::Source::snapshot);
    EXPECT_EQ(catalog->fetched, ISODate::parse("2026-03-01T09:30:00Z"));
    // Only one second has passed since the fetch, so it is the snapshot source and not the age
    // that calls for a refresh.
    EXPECT_TRUE(catalog->needsRefresh(*ISODate::parse("2026-03-01T09:30:01Z")));
}

// The path exists but cannot be read as a file, which has to count as an unusable cache and not
// end the load.
TEST(CatalogStore, CacheThatIsAFolderGivesTheSnapshot) {
    TempFolder folder;
    fs::create_directory(folder / "catalog.json");
    write(folder / "stations.json", snapshotJSON);
    const auto catalog = CatalogStore(folder / "catalog.json", folder / "stations.json").load();
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(catalog->source, Catalog::Source::snapshot);
}

struct SnapshotCase {
    const char* label;
    std::optional<std::string> snapshot;  // nothing: no file
    size_t stations;                      // 0: no catalog
};

class CatalogStoreSnapshot : public testing::TestWithParam<SnapshotCase> {};

// There is no cache file here, so load has to fall through to the snapshot and agree with
// loadSnapshot, which reads it directly.
TEST_P(CatalogStoreSnapshot, KeepsTheDecodableStations) {
    const auto& [label, snapshot, count] = GetParam();
    TempFolder folder;
    if (snapshot) write(folder / "stations.json", *snapshot);
    const CatalogStore store(folder / "catalog.json", folder / "stations.json");
    for (const auto& catalog : {store.load(), store.loadSnapshot()}) {
        if (count == 0) {
            EXPECT_FALSE(catalog.has_value()) << label;
            // Goes on to the second catalog; returning here would leave loadSnapshot unchecked for
            // the cases without a result.
            continue;
        }
        ASSERT_TRUE(catalog.has_value()) << label;
        EXPECT_EQ(catalog->stations.size(), count) << label;
        EXPECT_EQ(catalog->source, Catalog::Source::snapshot) << label;
        EXPECT_EQ(catalog->fetched, ISODate::distantPast) << label;
    }
}

// Leniency works per entry, not on broken JSON: the truncated file loses even its complete first
// station. When no entry is usable the result is no catalog at all, not a catalog with an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogStoreSnapshot,
    testing::Values(SnapshotCase{"one good, one broken", snapshotJSON, 1},
                    SnapshotCase{"two good", R"([{"stationuuid":"a"},{"stationuuid":"b"}])", 2},
                    SnapshotCase{"no file", std::nullopt, 0}, SnapshotCase{"0 bytes", std::string(), 0},
                    SnapshotCase{"empty array", "[]", 0},
                    SnapshotCase{"only broken", R"([{"name":"x"},7])", 0},
                    SnapshotCase{"an object", R"({"stationuuid":"a"})", 0},
                    SnapshotCase{"truncated", R"([{"stationuuid":"a"},{"station)", 0}));

// Covers a cache with broken JSON and one that does not exist, each without a snapshot to fall
// back to. Asking for the snapshot directly then gives nothing as well.
TEST(CatalogStore, WithoutSnapshotAnUnreadableCacheGivesNothing) {
    TempFolder folder;
    write(folder / "catalog.json", "{");
    EXPECT_FALSE(CatalogStore(folder / "catalog.json", std::nullopt).load().has_value());
    EXPECT_FALSE(CatalogStore(folder / "missing.json", std::nullopt).load().has_value());
    EXPECT_FALSE(CatalogStore(folder / "missing.json", std::nullopt).loadSnapshot().has_value());
}

// The counts 1, 2 and 3 differ, so swapped fields would show in the saved text. "de" and "mp3" are
// saved as "DE" and "MP3". 48.5 and 11.25 are exact in binary and are written without rounding
// noise.
Station station(std::string id) {
    return Station(std::move(id), "Radio", "http://a", "", "", "", {"rock"}, "", "de", "", {}, "mp3", 128,
                   false, true, 1, 2, 3, 48.5, 11.25, ISODate::parse("2025-04-27T15:17:08Z"));
}

TEST(CatalogStore, SaveCreatesTheFolderChainAndWritesSortedCompactJSON) {
    TempFolder folder;
    const std::string path = folder / "a/b/c/catalog.json";
    // The extra 123456 microseconds must be missing from the saved date, which has whole seconds
    // only.
    const Date fetched = ISODate::parse("2026-03-01T09:30:00Z").value() + std::chrono::microseconds{123'456};
    // None of a, b and c exists yet, so save has to make all three. It returns an error code,
    // which is false on success.
    ASSERT_FALSE(CatalogStore(path, std::nullopt)
                     .save(Catalog({station("s-1")}, fetched, Catalog::Source::directory)));
    // Compares the exact bytes: keys in alphabetical order, no spaces, the flags hls and
    // lastcheckok as 0 and 1, and the tags as text instead of an array.
    EXPECT_EQ(
        read(path),
        R"({"fetched":"2026-03-01T09:30:00Z","source":"directory","stations":[{"bitrate":128,"clickcount":2,)"
        R"("clicktrend":3,"codec":"MP3","country":"","countrycode":"DE","favicon":"","geo_lat":48.5,)"
        R"("geo_long":11.25,"hls":0,"homepage":"","language":"","lastchangetime_iso8601":"2025-04-27T15:17:08Z",)"
        R"("lastcheckok":1,"name":"Radio","state":"","stationuuid":"s-1","tags":"rock","url":"http://a",)"
        R"("url_resolved":"","votes":1}]})");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "a/b/c"), fs::directory_iterator()), 1);
}

// The time is cut, not rounded: 09:30:00.999 loads as 09:30:00. The identifier "s-1" occurs twice,
// and both stations must come back in their places.
TEST(CatalogStore, SaveThenLoadGivesTheCatalogToTheWholeSecond) {
    TempFolder folder;
    const CatalogStore store(folder / "catalog.json", std::nullopt);
    const Date fetched = ISODate::parse("2026-03-01T09:30:00Z").value();
    const Catalog catalog({station("s-1"), station("s-2"), station("s-1")},
                          fetched + std::chrono::milliseconds{999}, Catalog::Source::directory);
    ASSERT_FALSE(store.save(catalog));
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->stations, catalog.stations);
    EXPECT_EQ(loaded->fetched, fetched);
    EXPECT_EQ(loaded->source, Catalog::Source::directory);
}

// E9 and C3 start sequences that are not completed, and FF cannot occur in UTF-8. Each becomes one
// U+FFFD. If the bytes were written as they are, the next load would reject the whole cache as
// invalid UTF-8.
TEST(CatalogStore, TextThatIsNotUTF8IsSavedAsReplacementCharacters) {
    TempFolder folder;
    const CatalogStore store(folder / "catalog.json", std::nullopt);
    Station odd = station("s-1");
    odd.name = "Caf\xE9 \xFF";
    odd.tags = {"a\xC3"};
    ASSERT_FALSE(store.save(Catalog({odd}, ISODate::distantPast, Catalog::Source::directory)));
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->stations[0].name, "Caf\uFFFD \uFFFD");
    EXPECT_EQ(loaded->stations[0].tags, std::vector<std::string>{"a\uFFFD"});
}

TEST(CatalogStore, FailedSaveLeavesTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "catalog.json";
    const CatalogStore store(path, std::nullopt);
    ASSERT_FALSE(store.save(Catalog({station("old")}, ISODate::distantPast, Catalog::Source::directory)));
    const std::string before = read(path);

    // A file-size limit cuts the write short, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it turns this
    // into an ordinary write error that save can return.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The limit is 64 bytes more than the old file, far too little for 100 stations. Only the soft
    // limit is lowered; the hard one stays, so the saved value can be set again.
    const rlimit small{before.size() + 64, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The error is only stored here. An assertion that returned early would leave the small limit
    // in force for the tests that follow.
    const std::error_code error = store.save(
        Catalog(std::vector<Station>(100, station("new")), ISODate::distantPast, Catalog::Source::directory));
    // The limit goes back before the signal handler, so there is no moment in which a long write
    // could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(error);
    EXPECT_EQ(read(path), before);
    // One entry means that the failed save left no partial file beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / ""), fs::directory_iterator()), 1);
}

// JSON has no way to write infinity. The latitude of 48.5 is fine but goes too, because a
// coordinate is kept only as a pair. The station itself stays, and so does the one after it.
TEST(CatalogStore, StationWithACoordinateThatIsNotFiniteIsSavedWithoutIt) {
    TempFolder folder;
    const CatalogStore store(folder / "catalog.json", std::nullopt);
    Station odd = station("odd");
    odd.longitude = std::numeric_limits<double>::infinity();
    ASSERT_FALSE(
        store.save(Catalog({odd, station("plain")}, ISODate::distantPast, Catalog::Source::directory)));
    const auto catalog = store.load();
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->stations.size(), 2u);
    EXPECT_EQ(catalog->stations[0].id, "odd");
    EXPECT_FALSE(catalog->stations[0].latitude);
    EXPECT_FALSE(catalog->stations[0].longitude);
}

// A regular file stands where the first folder of the path should be, so the chain cannot be made.
// Save must return the error and leave that file as it was.
TEST(CatalogStore, SaveFailsWhenTheFolderCannotBeMade) {
    TempFolder folder;
    write(folder / "file", "x");
    const auto error = CatalogStore(folder / "file/sub/catalog.json", std::nullopt)
                           .save(Catalog({station("a")}, ISODate::distantPast, Catalog::Source::directory));
    EXPECT_TRUE(error);
    EXPECT_EQ(read(folder / "file"), "x");
}

// The snapshot that ships with the program, written as a cache and read back.
TEST(CatalogStore, RealSnapshotRoundTripsThroughTheCache) {
    TempFolder folder;
    // The cache path names no file, and it does not matter, because loadSnapshot reads only the
    // second path.
    const CatalogStore snapshotStore(folder / "missing.json",
                                     std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json");
    const auto snapshot = snapshotStore.loadSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    // Tied to the shipped stations.json: replacing it with one that has another number of usable
    // stations means changing this count.
    EXPECT_EQ(snapshot->stations.size(), 10000u);

    const CatalogStore store(folder / "cache/catalog.json", std::nullopt);
    // A whole second, because a fraction would be lost in the file and the final comparison of the
    // two catalogs would fail.
    const Date fetched = ISODate::parse("2025-04-27T20:00:00Z").value();
    const Catalog catalog(snapshot->stations, fetched, Catalog::Source::directory);
    ASSERT_FALSE(store.save(catalog));
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, catalog);
}

}  // namespace
