/*
 * Reads arbitrary bytes as a playlist and as a single URL; each address the playlist reader yields
 * must be HTTP or HTTPS.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/metadata/Playlist.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& url : Playlist::urls(text)) {
        if (!url.isHTTPOrHTTPS()) std::abort();
        Playlist::isPlaylist(url);
    }
    if (const auto url = Url::parse(text)) Playlist::isPlaylist(*url);
    return 0;
}
