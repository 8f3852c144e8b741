#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// Checks each line of an HLS playlist as it streams in: the addresses it lists and those in its
// tags' URI attributes (keys, variants, renditions, init sections) must be http or https, or
// relative, which resolves against the playlist's own http address. Bytes may come in pieces of
// any size; a line longer than maxLineBytes is refused.
class PlaylistReferenceCheck {
public:
    static constexpr size_t maxLineBytes = 64 * 1024;

    // False once a line names an address that is not http or https.
    bool feed(std::string_view bytes);
    // Judges the last line, which has no line break after it.
    bool finish() const;

    // Whether one line, without its line break, names only http, https or relative addresses.
    static bool lineIsSafe(std::string_view line);

private:
    std::string line_;
};

}  // namespace tolvane
