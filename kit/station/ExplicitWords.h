#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The word-based detector of adult stations. It works on folded text (see Search::fold) in
// several languages; its tables are built once, on first use, and only read afterwards.
namespace tolvane::ExplicitWords {

using WordSet = std::unordered_set<std::string_view>;
using Sequence = std::vector<std::string_view>;

// The tables, already folded. A token equal to one of `words`, or containing one of `stems`, is
// explicit; a root is explicit glued to a suffix after it or a prefix before it; a text whose
// tokens hold one of `phrases` in a row is explicit; `exceptions` are taken out of the tokens
// before any other test.
const WordSet& words();
const std::vector<std::string_view>& stems();
const std::vector<std::string_view>& roots();
const WordSet& suffixes();
const WordSet& prefixes();
const std::vector<Sequence>& phrases();
const std::vector<Sequence>& exceptions();

bool isExplicit(std::string_view text);
// True when the name or any of the tags is explicit, tested in that order.
bool isExplicitStation(std::string_view name, const std::vector<std::string>& tags);

// The same test on text that Search::fold has already folded, for callers that fold anyway.
bool isExplicitFolded(std::string_view folded);

}  // namespace tolvane::ExplicitWords
