#include "kit/library/LibraryStore.h"
#include "kit/library/LibraryJSON.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int64_t clockSeconds = 1767225600;  // the store's clock in these tests

Date t(int64_t s) {
    return Date(duration_cast<microseconds>(seconds(s)));
}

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
        return LibraryStore(path.string(), [] { return t(clockSeconds) + milliseconds(900); });
    }

    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path aside(const std::string& suffix = "") const {
        return folder / ("library.unreadable-" + std::to_string(clockSeconds) + suffix + ".json");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    static Library sample() {
        Library lib;
        lib.createFolder("Jazz");
        lib.hide("h");
        lib.failures["f"] = 1;
        lib.history.push_back({Uuid::random(), Song("A", "T"), "s", "S", t(clockSeconds)});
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
    ASSERT_FALSE(s.save(Library()));
    EXPECT_EQ(read(path), LibraryJSON::encode(Library()));
    EXPECT_EQ(s.load(), Library());
    const Library lib = sample();
    ASSERT_FALSE(s.save(lib));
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
    ASSERT_FALSE(s.save(lib));
    EXPECT_EQ(read(aside()), GetParam().contents);
    EXPECT_EQ(store().load(), lib);
}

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
    for (int i = 1; i < 100; ++i) write(aside("-" + std::to_string(i)), "taken");
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_EQ(read(path), "garbage");
    EXPECT_TRUE(s.protectsExistingFile());
    const Library lib = sample();
    EXPECT_TRUE(s.save(lib));
    EXPECT_EQ(read(path), "garbage");
    // Once a name is free, the next save moves the file aside and writes.
    fs::remove(aside("-42"));
    ASSERT_FALSE(s.save(lib));
    EXPECT_EQ(read(aside("-42")), "garbage");
    EXPECT_EQ(store().load(), lib);
}

TEST_F(LibraryStoreTest, AFolderAtThePathIsKeptAndMovedAsideByTheNextSave) {
    write(path / "inside.txt", "the user's data");
    auto s = store();
    EXPECT_EQ(s.load(), Library());
    EXPECT_TRUE(fs::is_directory(path));
    const Library lib = sample();
    ASSERT_FALSE(s.save(lib));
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
    ASSERT_FALSE(s.save(lib));
    EXPECT_TRUE(fs::is_symlink(aside()));
    EXPECT_EQ(fs::read_symlink(aside()), "library.json");
    EXPECT_EQ(store().load(), lib);
}

TEST_F(LibraryStoreTest, FailedSaveIsReportedAndKeepsThePreviousFile) {
    auto s = store();
    ASSERT_FALSE(s.save(sample()));
    const std::string before = read(path);
    // A file where the folder of a temporary file would go makes every write fail.
    LibraryStore blocked((root / "file" / "library.json").string());
    write(root / "file", "not a folder");
    EXPECT_TRUE(blocked.save(sample()));
    // A folder in place of the file: the atomic replace fails and the folder stays.
    fs::create_directories(root / "dir" / "library.json" / "x");
    LibraryStore dirStore((root / "dir" / "library.json").string());
    EXPECT_TRUE(dirStore.save(sample()));
    EXPECT_TRUE(fs::is_directory(root / "dir" / "library.json" / "x"));
    EXPECT_EQ(read(path), before);
}

}  // namespace
}  // namespace tolvane
