/*
 * Checks how a store loads and saves its library file, using real files in a scratch folder and a
 * fixed clock. Tests plant something at the file's path, call load and then save, and look at what
 * is left on disk; a second store on the same path shows that the data came from the file. Content
 * that load cannot use must survive, either moved aside under a name with the clock's seconds or
 * left in place until a save can move it. Further tests cover failing saves, permissions, links
 * and leftover temporary files.
 */
#include "kit/library/LibraryStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <system_error>

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int64_t kNow = 1767225600;  // the store's clock in these tests

Date t(int64_t s) {
    return Date(duration_cast<microseconds>(seconds(s)));
}

// The process id and test name in the path keep test processes that run side by side out of each
// other's files. A parameterized test's name contains a slash, so its root is nested two levels
// deep, which create_directories handles.
class LibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tolvane-library-store-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        folder = root / "Application Support" / "Tolvane";
        path = folder / "library.json";
    }
    void TearDown() override { fs::remove_all(root); }

    LibraryStore store() const {
        // The clock stands 900 ms past kNow while aside() expects kNow itself, so the store must
        // drop the fraction; rounding to the nearest second would give 1767225601.
        return LibraryStore(path.string(), [] { return t(kNow) + milliseconds(900); });
    }

    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison with the expected text.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path aside(const std::string& suffix = "") const {
        return folder / ("library.unreadable-" + std::to_string(kNow) + suffix + ".json");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    // The history entry gets a random identifier, so two calls give unequal libraries. Tests that
    // compare keep one result and save that.
    static Library sample() {
        Library lib;
        lib.createFolder("Jazz");
        lib.hide("h");
        lib.failures["f"] = 1;
        lib.history.push_back({Uuid::random(), Song("A", "T"), "s", "S", t(kNow)});
        return lib;
    }

    fs::path root, folder, path;
};

TEST_F(LibraryStoreTest, MissingFileGivesTheEmptyLibraryAndCreatesNothing) {
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LibraryStoreTest, FirstSaveCreatesTheFolderAndTheFileAndLoadsBackEqual) {
    auto s = store();
    s.load();
    s.save(Library());
    EXPECT_EQ(read(path), Library().encode());
    EXPECT_EQ(s.load(), Library());
    const Library lib = sample();
    s.save(lib);
    // A new store has to read the file, so equality here cannot come from anything s remembers.
    EXPECT_EQ(store().load(), lib);
    EXPECT_EQ(names(), std::vector<std::string>{"library.json"});  // no temporary file left behind
}

struct UndecodableCase {
    const char* name;
    std::string contents;
};

class LibraryStoreUndecodable : public LibraryStoreTest,
                                public ::testing::WithParamInterface<UndecodableCase> {};

TEST_P(LibraryStoreUndecodable, IsMovedAsideAndNothingIsWrittenBack) {
    write(path, GetParam().contents);
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(read(aside()), GetParam().contents);
    const Library lib = sample();
    s.save(lib);
    EXPECT_EQ(read(aside()), GetParam().contents);
    EXPECT_EQ(store().load(), lib);
}

// The second case is valid JSON whose favourite lacks its added date, so one undecodable entry
// makes the whole file count as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryStoreUndecodable,
    ::testing::Values(UndecodableCase{"NotJSON", "this is not json"},
                      UndecodableCase{"FavoriteWithoutAdded",
                                      R"({"favorites":[{"station":{"stationuuid":"abc","name":"R"}}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryStoreTest, MovingAsideNeverReplacesAnEarlierMovedAsideFile) {
    write(aside(), "earlier");
    write(aside("-1"), "earlier too");
    write(path, "garbage");
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_EQ(read(aside()), "earlier");
    EXPECT_EQ(read(aside("-1")), "earlier too");
    EXPECT_EQ(read(aside("-2")), "garbage");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LibraryStoreTest, AFileThatCouldNotBeMovedAsideIsNeverOverwritten) {
    write(path, "garbage");
    write(aside(), "taken");
    // With the plain name and -1 to -99 taken, all 100 names planted here are in use and load has
    // to leave the file where it is.
    for (int i = 1; i < 100; ++i) write(aside("-" + std::to_string(i)), "taken");
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_EQ(read(path), "garbage");
    EXPECT_TRUE(s.protectsExistingFile());
    const Library lib = sample();
    EXPECT_THROW(s.save(lib), std::system_error);
    EXPECT_EQ(read(path), "garbage");
    // Once a name is free, the next save moves the file aside and writes.
    fs::remove(aside("-42"));
    s.save(lib);
    EXPECT_EQ(read(aside("-42")), "garbage");
    EXPECT_EQ(store().load(), lib);
}

TEST_F(LibraryStoreTest, AFolderAtThePathIsKeptAndMovedAsideByTheNextSave) {
    // Writing below path turns library.json itself into a folder. load leaves it there, unlike
    // undecodable text, and the save moves it with its contents.
    write(path / "inside.txt", "the user's data");
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_TRUE(fs::is_directory(path));
    const Library lib = sample();
    s.save(lib);
    EXPECT_EQ(read(aside() / "inside.txt"), "the user's data");
    EXPECT_EQ(store().load(), lib);
}

TEST_F(LibraryStoreTest, AnEntryThatCannotBeOpenedIsKeptAndMovedAsideByTheNextSave) {
    fs::create_directories(folder);
    fs::create_symlink("library.json", path);  // opening it fails with too many levels of links
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_TRUE(s.protectsExistingFile());
    const Library lib = sample();
    s.save(lib);
    // is_symlink looks at the link itself. Its target text is unchanged, so the link was renamed
    // and not followed.
    EXPECT_TRUE(fs::is_symlink(aside()));
    EXPECT_EQ(fs::read_symlink(aside()), "library.json");
    EXPECT_EQ(store().load(), lib);
}

TEST_F(LibraryStoreTest, FailedSaveIsReportedAndKeepsThePreviousFile) {
    auto s = store();
    s.save(sample());
    const std::string before = read(path);
    // A file where the folder of a temporary file would go makes every write fail.
    LibraryStore blocked((root / "file" / "library.json").string());
    write(root / "file", "not a folder");
    EXPECT_THROW(blocked.save(sample()), std::system_error);
    // A folder in place of the file: the atomic replace fails and the folder stays.
    fs::create_directories(root / "dir" / "library.json" / "x");
    // There is no load before this save; after one, the folder would be moved aside as in the
    // folder test and the save would succeed.
    LibraryStore dirStore((root / "dir" / "library.json").string());
    EXPECT_THROW(dirStore.save(sample()), std::system_error);
    EXPECT_TRUE(fs::is_directory(root / "dir" / "library.json" / "x"));
    EXPECT_EQ(read(path), before);
}

TEST_F(LibraryStoreTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
    const Library lib = sample();
    // 0444 shows that the old file is replaced rather than opened for writing, which an ordinary
    // user could not do.
    for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto s = store();
        s.save(Library());
        fs::permissions(path, mode);
        s.save(lib);
        EXPECT_EQ(fs::status(path).permissions(), mode);
        EXPECT_EQ(store().load(), lib);
        fs::remove(path);
    }
}

TEST_F(LibraryStoreTest, SaveWritesThroughASymbolicLinkAndKeepsIt) {
    const Library lib = sample();
    const fs::path real = root / "synced" / "library.json";
    // The relative target counts from the link's own folder: two levels up from Application
    // Support/Tolvane is root, so both links lead to the same file.
    for (const fs::path& link : {real, fs::path("../../synced/library.json")}) {
        SCOPED_TRACE(link.string());
        write(real, Library().encode());
        fs::create_directories(folder);
        fs::create_symlink(link, path);
        auto s = store();
        EXPECT_EQ(s.load(), Library());
        s.save(lib);
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(read(real), lib.encode());
        EXPECT_EQ(names(), std::vector<std::string>{"library.json"});
        EXPECT_EQ(fs::directory_iterator(real.parent_path())->path(), real);  // no temporary file left
        fs::remove(path);
        fs::remove(real);
    }
}

TEST_F(LibraryStoreTest, AFIFOIsUnreadableAtOnceAndMovedAsideByTheNextSave) {
    const Library lib = sample();
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto s = store();
    // Opening a FIFO for reading normally blocks until a writer appears, so load runs on another
    // thread and gets five seconds. s is declared first and therefore outlives the future, whose
    // destructor waits for the thread.
    auto loaded = std::async(std::launch::async, [&s] { return s.load(); });
    if (loaded.wait_for(seconds(5)) == std::future_status::timeout) {
        // Let the blocked reader go, so that the failure is reported instead of hanging.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // The non-blocking open fails when no reader is waiting. When it succeeds, closing the
        // writer gives the reader end of file and load can return.
        if (writer >= 0) ::close(writer);
        loaded.wait();
        FAIL() << "load waited for a writer of the FIFO";
    }
    EXPECT_EQ(loaded.get(), Library());
    EXPECT_TRUE(s.protectsExistingFile());
    s.save(lib);
    EXPECT_TRUE(fs::is_fifo(aside()));
    EXPECT_EQ(store().load(), lib);
}

TEST_F(LibraryStoreTest, SaveRemovesStaleTemporaryFilesOfItsOwnName) {
    const Library lib = sample();
    const auto written = [&](const std::string& name, minutes age) {
        write(folder / name, "{\"partial");
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
    };
    written(".library.json.0123456789abcdef.tmp", hours(3));    // left by a crash
    written(".library.json.fedcba9876543210.tmp", minutes(0));  // another save may be writing it
    written(".library.json.0123456789abcdeg.tmp", hours(3));    // not a name the store makes
    written(".other.json.0123456789abcdef.tmp", hours(3));
    written("notes.tmp", hours(3));
    store().save(lib);
    // Only the file that has both the store's name pattern and an old time is gone. The g in the
    // first survivor is no hexadecimal digit, and .other.json belongs to another file name.
    EXPECT_EQ(names(), (std::vector<std::string>{
                           ".library.json.0123456789abcdeg.tmp", ".library.json.fedcba9876543210.tmp",
                           ".other.json.0123456789abcdef.tmp", "library.json", "notes.tmp"}));
    EXPECT_EQ(store().load(), lib);
}

}  // namespace
}  // namespace tolvane
