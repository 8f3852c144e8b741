/*
 * Reads the removed-stations list from JSON, turns its identifiers into a lower-case set for
 * lookups and writes the list back.
 */
#include "kit/directory/Blocklist.h"

#include <nlohmann/json.hpp>

#include "kit/base/KitJSON.h"
#include "kit/base/Text.h"

namespace tolvane {

std::vector<std::string> Blocklist::parse(std::string_view bytes) {
    // The false turns exceptions off, so malformed input comes back as a discarded value.
    const nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return {};
    const auto it = value.find("stations");
    if (it == value.end() || !it->is_array()) return {};
    std::vector<std::string> ids;
    ids.reserve(it->size());
    for (const auto& element : *it) {
        // One element that is not text voids the whole list, including identifiers already
        // collected.
        if (!element.is_string()) return {};
        ids.push_back(element.get<std::string>());
    }
    return ids;
}

std::set<std::string, std::less<>> Blocklist::normalizedIDs(const std::vector<std::string>& ids) {
    std::set<std::string, std::less<>> normalized;
    // Identifiers that differ only in case merge: "AB" and "ab" leave one entry.
    for (const auto& id : ids) normalized.insert(text::lower(id));
    return normalized;
}

std::string Blocklist::encode() const {
    return KitJSON::makeEncoder().encode(nlohmann::json{{"stations", stations}});
}

}  // namespace tolvane
