#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane::files {

// Replaces the file at `path` with `contents` so that a crash or power cut at any moment leaves
// either the old file or the new one, never a truncated mix: the data go to a temporary file in
// the same folder, are flushed to disk, renamed over the target, and the folder is synced.
// Creates the parent folder when it is missing. Returns an empty error code on success.
[[nodiscard]] std::error_code writeAtomically(const std::string& path, std::string_view contents);

// Spare capacity readFile leaves behind the bytes: room for a JSON parser's padding, so that a
// file is parsed where it lies (KitJSON::padded).
inline constexpr size_t readPadding = 64;

// Reads a whole file. Returns an empty error code on success.
[[nodiscard]] std::error_code readFile(const std::string& path, std::string& contents);

}  // namespace tolvane::files
