#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/metadata/Song.h"

// A small reader of the text frames of ID3 version 2 tags (2.2, 2.3, 2.4) as streams send them
// in timed metadata. It never fails: it stops quietly at the first thing that does not fit.
namespace tolvane::ID3 {

using Bytes = std::span<const uint8_t>;

// The song of the tag: TPE1 as artist; TIT2, else TXXX:title, else TXXX:TITLE as title.
std::optional<Song> song(Bytes data, std::optional<std::string_view> stationName);
// Text frames by name (version 2.2 names mapped to later ones); a TXXX frame with a description
// lands under "TXXX:" + description.
std::map<std::string, std::string> frames(Bytes data);
// The values of one text frame's payload (encoding byte, then terminated texts).
std::vector<std::string> frameValues(Bytes payload);
// One value decoded to UTF-8 and trimmed; undecodable bytes give the empty text.
std::string decodeText(Bytes bytes, uint8_t encoding);

}  // namespace tolvane::ID3
