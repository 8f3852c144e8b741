#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "kit/base/Url.h"

// PLS and M3U playlist files, read by one set of rules. HLS playlists (m3u8) are not among them.
namespace tolvane::Playlist {

inline constexpr std::array<std::string_view, 2> extensions{"pls", "m3u"};
inline constexpr std::array<std::string_view, 2> schemes{"http", "https"};

// Whether the address's path extension, in any letter case, marks a playlist file.
bool isPlaylist(const Url& url);
// The http and https stream addresses of a PLS or M3U text, in line order, duplicates kept.
std::vector<Url> urls(std::string_view text);

}  // namespace tolvane::Playlist
