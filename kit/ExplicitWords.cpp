#include "ExplicitWords.h"

#include "Text.h"

namespace tolvane::ExplicitWords {

// Placeholder until the word tables land: nothing is explicit yet.
bool isExplicitFolded(std::string_view) { return false; }

bool isExplicit(std::string_view text) { return isExplicitFolded(Search::fold(text)); }

bool isExplicitStation(std::string_view name, const std::vector<std::string>& tags) {
    if (isExplicit(name)) return true;
    for (const std::string& tag : tags)
        if (isExplicit(tag)) return true;
    return false;
}

}  // namespace tolvane::ExplicitWords
