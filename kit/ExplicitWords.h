#pragma once

#include <string>
#include <string_view>
#include <vector>

// The word-based detector of adult stations. It works on folded text (see Search::fold) in
// several languages; its tables are built once, on first use, and only read afterwards.
namespace tolvane::ExplicitWords {

bool isExplicit(std::string_view text);
// True when the name or any of the tags is explicit, tested in that order.
bool isExplicitStation(std::string_view name, const std::vector<std::string>& tags);

// The same test on text that Search::fold has already folded, for callers that fold anyway.
bool isExplicitFolded(std::string_view folded);

}  // namespace tolvane::ExplicitWords
