#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "kit/base/Date.h"
#include "kit/library/Library.h"

namespace tolvane {

// Reads and writes the library file. A file that cannot be decoded is moved aside; a file that
// exists but could not be read (or could not be moved aside) is protected: the next save moves it
// aside first and fails rather than overwrite it.
class LibraryStore {
public:
    using Clock = std::function<Date()>;

    explicit LibraryStore(std::string path, Clock clock = {});

    const std::string& path() const { return path_; }

    // Never fails: a missing or unusable file gives the empty library.
    Library load();
    // Replaces the file whole, creating its folder. Returns the error of the step that failed (the
    // previous file then keeps its content in full), or an empty error code.
    [[nodiscard]] std::error_code save(const Library& library);

    // True while a file at the path must not be overwritten (it could not be read or moved aside).
    bool protectsExistingFile() const { return protectExisting_; }

private:
    // Moves the file at the path to a free "<stem>.unreadable-<seconds>[-n].json" name in the same
    // folder, never replacing an existing file. Returns an empty error code on success.
    std::error_code moveAside();

    std::string path_;
    Clock clock_;
    bool protectExisting_ = false;
};

}  // namespace tolvane
