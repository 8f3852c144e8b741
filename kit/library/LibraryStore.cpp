#include "kit/library/LibraryStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "kit/base/Files.h"
#include "kit/library/LibraryJSON.h"

namespace tolvane {

namespace {

namespace fs = std::filesystem;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Renames without ever replacing an existing target.
std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return lastError();
    // The file system cannot rename without replacing: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return lastError();
    if (::unlink(from.c_str()) != 0) {
        const auto ec = lastError();
        ::unlink(to.c_str());
        return ec;
    }
    return {};
}

int64_t wholeSeconds(Date date) {
    // Toward zero, also before 1970.
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

constexpr int maxAsideAttempts = 100;

}  // namespace

LibraryStore::LibraryStore(std::string path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {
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
    const fs::path target(path_);
    const std::string prefix = (target.parent_path() / target.stem()).string() + ".unreadable-" +
                               std::to_string(wholeSeconds(clock_()));
    std::error_code ec;
    for (int attempt = 0; attempt < maxAsideAttempts; ++attempt) {
        const std::string name =
            attempt == 0 ? prefix + ".json" : prefix + "-" + std::to_string(attempt) + ".json";
        ec = renameNoReplace(path_, name);
        if (ec != std::errc::file_exists) return ec;
    }
    return ec;
}

}  // namespace tolvane
