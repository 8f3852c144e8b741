/*
 * Loads and saves the library as one file and keeps a file it could not use from being
 * overwritten. The two sides share one flag: loading raises it when an unusable file may still sit
 * at the path, and saving then moves that file aside before it writes. The flag starts clear, so a
 * save without an earlier load replaces whatever is there.
 */
#include "kit/library/LibraryStore.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "kit/base/Files.h"
#include "kit/library/LibraryJSON.h"

namespace tolvane {

namespace {

namespace fs = std::filesystem;

int64_t wholeSeconds(Date date) {
    // Toward zero, also before 1970.
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

}  // namespace

LibraryStore::LibraryStore(std::string path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {
    // Calling an empty std::function throws, so a missing clock is replaced before moveAside can
    // need it.
    if (!clock_) clock_ = [] { return now(); };
}

Library LibraryStore::load() {
    std::string bytes;
    if (const auto ec = files::readFile(path_, bytes)) {
        // Only a missing file may be replaced by the next save.
        protectExisting_ = ec != std::errc::no_such_file_or_directory;
        return {};
    }
    try {
        Library library = LibraryJSON::decode(bytes);
        protectExisting_ = false;
        return library;
    } catch (const std::exception&) {
        protectExisting_ = static_cast<bool>(moveAside());
        return {};
    }
}

std::error_code LibraryStore::save(const Library& library) {
    const fs::path target(path_);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return ec;
    }
    // Encoding comes before the move, so an exception here leaves the existing file at its path.
    const std::string bytes = LibraryJSON::encode(library);
    if (protectExisting_) {
        ec = moveAside();
        // A file that is gone by now needs no protection.
        if (ec && ec != std::errc::no_such_file_or_directory) return ec;
        protectExisting_ = false;
    }
    return files::writeAtomically(path_, bytes);
}

std::error_code LibraryStore::moveAside() {
    return files::moveAside(path_, wholeSeconds(clock_()));
}

}  // namespace tolvane
