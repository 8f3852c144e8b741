#include "kit/base/Files.h"

#include <fcntl.h>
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

std::string temporaryName(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[17];
    static constexpr char digits[] = "0123456789abcdef";
    auto value = rng();
    for (int i = 0; i < 16; ++i, value >>= 4) suffix[i] = digits[value & 15];
    suffix[16] = '\0';
    return (target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp")).string();
}

}  // namespace

std::error_code writeAtomically(const std::string& path, std::string_view contents) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec;

    const std::string temp = temporaryName(fs::absolute(target, ec));
    if (ec) return ec;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    ec = writeAll(fd, contents);
    if (!ec && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
    if (!ec && ::rename(temp.c_str(), path.c_str()) != 0) ec = lastError();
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

std::error_code readFile(const std::string& path, std::string& contents) {
    contents.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    struct stat info {};
    std::error_code error;
    if (::fstat(fd, &info) != 0)
        error = lastError();
    else if (S_ISDIR(info.st_mode))
        error = std::make_error_code(std::errc::is_a_directory);
    size_t capacity = static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1;
    while (!error) {
        contents.reserve(capacity + readPadding);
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

}  // namespace tolvane::files
