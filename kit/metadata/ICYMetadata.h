#pragma once

#include <map>
#include <string>
#include <string_view>

// The in-band metadata text of an HTTP audio stream: StreamTitle='...';StreamUrl='...';
namespace tolvane::ICYMetadata {

// The key='value' pairs. A value may hold apostrophes and "';" unless another key=' follows.
std::map<std::string, std::string> fields(std::string_view text);
// The StreamTitle value, or the whole text when it has no StreamTitle.
std::string streamTitle(std::string_view text);

}  // namespace tolvane::ICYMetadata
