/*
 * Checks atomic writing and whole-file reading against a real file system. Each test works in a
 * temporary folder of its own that is deleted when the test ends. Besides the contents, the tests
 * look at what is left in the folder, because a write must leave no temporary file behind whether
 * it succeeds or fails. Both functions report through an error code, so a false result means
 * success.
 */
#include "kit/base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tolvane;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        // The process id keeps parallel test runs apart, and the object's address keeps apart
        // folders that exist at the same time within one run.
        path = fs::temp_directory_path() / ("tolvane-files-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        // Clears what an earlier run with the same id and address may have left, so each test
        // starts with an empty folder.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Files, WriteAtomicallyCreatesMissingFoldersAndReadsBack) {
    TempDir dir;
    const auto target = (dir.path / "a" / "b" / "library.json").string();
    ASSERT_FALSE(files::writeAtomically(target, "{\"x\":1}"));
    std::string back;
    ASSERT_FALSE(files::readFile(target, back));
    EXPECT_EQ(back, "{\"x\":1}");
}

TEST(Files, WriteAtomicallyReplacesAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const auto target = (dir.path / "catalog.json").string();
    // The long text goes first: if the second write did not replace the whole file, the rest of
    // the 100000 characters would still follow "short".
    ASSERT_FALSE(files::writeAtomically(target, std::string(100000, 'a')));
    ASSERT_FALSE(files::writeAtomically(target, "short"));
    std::string back;
    ASSERT_FALSE(files::readFile(target, back));
    EXPECT_EQ(back, "short");
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"catalog.json"});
}

TEST(Files, WriteAtomicallyFailsWhenTheFolderCannotBeMadeAndKeepsNothingBehind) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so a regular file stands where the
    // write needs a folder.
    std::ofstream(dir.path / "blocker") << "file, not a folder";
    const auto ec = files::writeAtomically((dir.path / "blocker" / "x.json").string(), "data");
    EXPECT_TRUE(ec);
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"blocker"});
}

TEST(Files, WriteAtomicallyOverAFolderFailsAndKeepsTheFolder) {
    TempDir dir;
    // The inner folder makes the target non-empty, and its survival shows that nothing was deleted
    // to make room.
    fs::create_directories(dir.path / "library.json" / "inner");
    EXPECT_TRUE(files::writeAtomically((dir.path / "library.json").string(), "data"));
    EXPECT_TRUE(fs::is_directory(dir.path / "library.json" / "inner"));
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"library.json"});
}

TEST(Files, ReadFileTellsMissingFromFolder) {
    TempDir dir;
    std::string contents = "stale";
    EXPECT_EQ(files::readFile((dir.path / "none").string(), contents), std::errc::no_such_file_or_directory);
    // A failed read clears the old contents, so a caller cannot mistake them for the file's.
    EXPECT_TRUE(contents.empty());
    EXPECT_EQ(files::readFile(dir.path.string(), contents), std::errc::is_a_directory);
}

TEST(Files, ReadFileOfAnEmptyFileIsEmptyAndSucceeds) {
    TempDir dir;
    std::ofstream(dir.path / "empty");
    std::string contents = "stale";
    EXPECT_FALSE(files::readFile((dir.path / "empty").string(), contents));
    EXPECT_TRUE(contents.empty());
}
