#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvane::Codec {

// The families the codec filter offers, in menu order.
inline constexpr std::array<std::string_view, 6> all = {"MP3", "AAC", "AAC+", "OGG", "OPUS", "FLAC"};

// The family of a station's codec text: one of `all`, "UNKNOWN" for an empty text, or else the
// upper-cased text itself.
std::string family(std::string_view codec);

}  // namespace tolvane::Codec
