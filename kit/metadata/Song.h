#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace tolvane {

// What a stream announces as playing: an optional artist and a title.
struct Song {
    std::optional<std::string> artist;
    std::string title;

    Song() = default;
    Song(std::optional<std::string> artist, std::string title)
        : artist(std::move(artist)), title(std::move(title)) {}

    // "Artist – Title" (en dash), or the title alone.
    std::string display() const;
    // "Artist Title", or the title alone.
    std::string searchText() const;

    // Texts compare canonically (NFC).
    friend bool operator==(const Song& a, const Song& b);
};

// JSON object {"artist", "title"}; "artist" is left out when absent. Reading is strict: a
// missing or non-text "title", a non-text non-null "artist" or a non-object throws
// nlohmann::json::exception.
void to_json(nlohmann::json& j, const Song& song);
void from_json(const nlohmann::json& j, Song& song);

}  // namespace tolvane

template <>
struct std::hash<tolvane::Song> {
    size_t operator()(const tolvane::Song& s) const;
};
