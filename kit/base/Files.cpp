/*
 * Saves, reads and sets aside whole files through POSIX calls, with failures handed back as error
 * codes. A save runs in a fixed order: resolve links, create the folder, clear old temporaries,
 * write and flush a new temporary, then rename it over the target. Reading opens the file first,
 * checks its kind on the descriptor, then fills a string until end of file. Moving aside tries
 * numbered names until one is free. The only lasting state is a random generator per thread, used
 * for temporary names.
 */
#include "kit/base/Files.h"

#include "kit/base/Memory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

namespace tolvane::files {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// write may take only part of the data, so each round drops the bytes already written and goes on
// with the rest; an interrupted call is simply repeated.
std::error_code writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

constexpr std::string_view temporarySuffix = ".tmp";
constexpr size_t temporaryDigits = 16;

// "." + name + "." + 16 hex digits + ".tmp", in the target's folder.
std::string temporaryName(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[temporaryDigits + 1];
    static constexpr char digits[] = "0123456789abcdef";
    auto value = rng();
    // Takes the lowest four bits first, so a value ending in hex 1f starts the suffix with "f1".
    for (size_t i = 0; i < temporaryDigits; ++i, value >>= 4) suffix[i] = digits[value & 15];
    suffix[temporaryDigits] = '\0';
    return (target.parent_path() /
            ("." + target.filename().string() + "." + suffix + std::string(temporarySuffix)))
        .string();
}

bool isTemporaryNameOf(std::string_view entry, const std::string& name) {
    // For "a.json" the length is 1 + 6 + 1 + 16 + 4 = 28. Comparing it first keeps the index and
    // substr calls below inside the entry.
    const size_t length = 1 + name.size() + 1 + temporaryDigits + temporarySuffix.size();
    if (entry.size() != length || entry[0] != '.' || entry.substr(1, name.size()) != name ||
        entry[1 + name.size()] != '.' || !entry.ends_with(temporarySuffix))
        return false;
    const std::string_view hex = entry.substr(2 + name.size(), temporaryDigits);
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A crash between creating the temporary file and the rename leaves it behind; nothing else
// would ever remove it. Young ones may belong to a save running in another process.
void removeStaleTemporaries(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const std::string name = target.filename().string();
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryNameOf(it->path().filename().string(), name)) continue;
        // Errors of a single entry stay out of ec, which would otherwise end the whole scan.
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || entryError) continue;
        const auto written = it->last_write_time(entryError);
        if (!entryError && now - written > staleTemporaryAge) fs::remove(it->path(), entryError);
    }
}

// The file a save replaces: `path`, or where its chain of symbolic links ends (possibly a file
// that does not exist yet).
std::error_code followLinks(std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // The limit ends links that lead round in a circle.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        // A name that does not exist ends the chain as a success, so a first save or a dangling
        // link gets its file created.
        if (ec) return status.type() == fs::file_type::not_found ? std::error_code{} : ec;
        if (!fs::is_symlink(status)) return {};
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return ec;
        // A relative link counts from the folder that holds it: /a/b leading to c gives /a/c.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

}  // namespace

std::error_code writeAtomically(const std::string& path, std::string_view contents) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::absolute(fs::path(path), ec);
    if (ec) return ec;
    if ((ec = followLinks(target))) return ec;
    const fs::path folder = target.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return ec;
    removeStaleTemporaries(target);

    // The temporary file is private until it has the old file's permissions.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const std::string temp = temporaryName(target);
    // O_EXCL makes the open fail when the name is taken instead of writing into another file. The
    // umask may narrow the mode given here, whereas the fchmod below sets the old bits exactly.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0644);
    if (fd < 0) return lastError();
    if (replacing && ::fchmod(fd, old.st_mode & 0777) != 0) ec = lastError();
    // The first error is kept and skips the steps after it, except close, which must run
    // regardless. The flush comes before the rename, since otherwise a power cut could leave the
    // target's name on incomplete data.
    if (!ec) ec = writeAll(fd, contents);
    if (!ec && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
    if (!ec && ::rename(temp.c_str(), target.c_str()) != 0) ec = lastError();
    if (ec) {
        ::unlink(temp.c_str());
        return ec;
    }
    // The rename itself is durable only once the folder's entry is on disk.
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return {};
}

std::error_code openRegularFile(const std::string& path, int& fd) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return lastError();
    struct stat info {};
    std::error_code ec;
    // Checking the descriptor rather than the path means that the file examined is the one opened.
    if (::fstat(fd, &info) != 0)
        ec = lastError();
    else if (S_ISDIR(info.st_mode))
        ec = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(info.st_mode))
        ec = std::make_error_code(std::errc::invalid_argument);
    if (ec) {
        ::close(fd);
        fd = -1;
    }
    return ec;
}

std::error_code readFile(const std::string& path, std::string& contents) {
    contents.clear();
    int fd = -1;
    if (const auto ec = openRegularFile(path, fd)) return ec;
    struct stat info {};
    std::error_code error;
    if (::fstat(fd, &info) != 0) error = lastError();
    // The extra byte lets an unchanged file end without growing the buffer: 100 bytes get a
    // capacity of 101, so one byte is still free for the read that returns 0.
    size_t capacity = static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1;
    size_t prefaulted = 0;
    while (!error) {
        // Reserves more than the resize below needs, so that resize cannot move the buffer.
        // Prefaulting is repeated only when the capacity has changed.
        contents.reserve(capacity + readPadding);
        if (contents.capacity() != prefaulted)
            memory::prefault(contents.data(), prefaulted = contents.capacity());
        const size_t filled = contents.size();
        contents.resize(capacity);
        const ssize_t n = ::read(fd, contents.data() + filled, capacity - filled);
        if (n < 0) {
            contents.resize(filled);
            if (errno != EINTR) error = lastError();
            continue;
        }
        contents.resize(filled + static_cast<size_t>(n));
        if (n == 0) break;
        // A file that grew since fstat is read on to its end.
        if (contents.size() == capacity) capacity *= 2;
    }
    ::close(fd);
    if (error) contents.clear();
    return error;
}

namespace {

// Renames without ever replacing an existing target.
std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only these codes lead to the fallback; a taken name, EEXIST, goes back to moveAside, which
    // tries the next one.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return lastError();
    // The file system cannot rename without replacing: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return lastError();
    // Until this succeeds the file has both names. On failure the new one is taken back, and the
    // error is saved first because that unlink may change errno.
    if (::unlink(from.c_str()) != 0) {
        const auto ec = lastError();
        ::unlink(to.c_str());
        return ec;
    }
    return {};
}

constexpr int maxAsideAttempts = 100;

}  // namespace

std::error_code moveAside(const std::string& path, int64_t unixSeconds) {
    const std::filesystem::path target(path);
    const std::string prefix =
        (target.parent_path() / target.stem()).string() + ".unreadable-" + std::to_string(unixSeconds);
    const std::string extension = target.extension().string();
    std::error_code ec;
    for (int attempt = 0; attempt < maxAsideAttempts; ++attempt) {
        const std::string name =
            attempt == 0 ? prefix + extension : prefix + "-" + std::to_string(attempt) + extension;
        ec = renameNoReplace(path, name);
        // Success and every error but a taken name end the search. If
        // library.unreadable-1700000000.json exists, the next try is
        // library.unreadable-1700000000-1.json; after 100 taken names the caller gets file_exists.
        if (ec != std::errc::file_exists) return ec;
    }
    return ec;
}

}  // namespace tolvane::files
