#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane::files {

// Replaces the file at `path` with `contents` so that a crash or power cut at any moment leaves
// either the old file or the new one, never a truncated mix: the data go to a temporary file in
// the same folder, are flushed to disk, renamed over the target, and the folder is synced.
// Creates the parent folder when it is missing. A symbolic link at `path` is written through: the
// file it leads to is replaced and the link stays. The new file keeps the old one's permissions.
// Temporary files of this name left behind by a crash (older than staleTemporaryAge) are removed.
// Returns an empty error code on success.
[[nodiscard]] std::error_code writeAtomically(const std::string& path, std::string_view contents);

// A temporary file this old cannot belong to a save still running.
inline constexpr std::chrono::minutes staleTemporaryAge{10};

// Opens a regular file for reading into `fd`. Anything else is refused without waiting for a
// writer: a folder with is_a_directory, a FIFO, socket or device with invalid_argument. Returns an
// empty error code on success.
[[nodiscard]] std::error_code openRegularFile(const std::string& path, int& fd);

// Spare capacity readFile leaves behind the bytes: room for a JSON parser's padding, so that a
// file is parsed where it lies (KitJSON::padded).
inline constexpr size_t readPadding = 64;

// Reads a whole regular file. Returns an empty error code on success.
[[nodiscard]] std::error_code readFile(const std::string& path, std::string& contents);

// Sets a file the program cannot read aside instead of overwriting it: renames it to a free
// "<stem>.unreadable-<unixSeconds>[-n]<extension>" in the same folder ("library.json" becomes
// "library.unreadable-1700000000.json"), never replacing an existing file. Returns an empty error
// code on success.
[[nodiscard]] std::error_code moveAside(const std::string& path, int64_t unixSeconds);

}  // namespace tolvane::files
