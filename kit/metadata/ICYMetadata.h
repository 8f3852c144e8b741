#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/metadata/Song.h"

// The in-band metadata text of an HTTP audio stream: StreamTitle='...';StreamUrl='...';
namespace tolvane::ICYMetadata {

// The key='value' pairs. A value may hold apostrophes and "';" unless another key=' follows.
std::map<std::string, std::string> fields(std::string_view text);
// The song of the StreamTitle value, or of the whole text when it has no StreamTitle.
std::optional<Song> song(std::string_view text, std::optional<std::string_view> stationName);

}  // namespace tolvane::ICYMetadata
