/*
 * Builds a song's display and search texts, reads and writes its JSON form, and defines an
 * equality and a hash that agree, so songs can serve as keys in hashed containers.
 */
#include "kit/metadata/Song.h"

#include <nlohmann/json.hpp>

#include "kit/base/KitJSON.h"
#include "kit/base/Text.h"

namespace tolvane {

std::string Song::display() const {
    if (!artist) return title;
    return *artist + " \u2013 " + title;
}

std::string Song::searchText() const {
    if (!artist) return title;
    return *artist + " " + title;
}

bool operator==(const Song& a, const Song& b) {
    // A missing artist differs from an empty one. This check also makes it valid to read b's
    // artist below whenever a has one.
    if (a.artist.has_value() != b.artist.has_value()) return false;
    if (a.artist && !text::canonicallyEqual(*a.artist, *b.artist)) return false;
    return text::canonicallyEqual(a.title, b.title);
}

void to_json(nlohmann::json& j, const Song& song) {
    j = nlohmann::json::object();
    if (song.artist) j["artist"] = *song.artist;
    j["title"] = song.title;
}

void from_json(const nlohmann::json& j, Song& song) {
    KitJSON::requireObject(j, "a song");
    const nlohmann::json& titleValue = KitJSON::member(j, "title");
    if (!titleValue.is_string()) KitJSON::mistyped("title", "a string");
    // Both values go into locals first and song is assigned last, so a bad artist throws without
    // changing the caller's song.
    std::string title = titleValue.get<std::string>();
    std::optional<std::string> artist;
    if (const auto it = j.find("artist"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) KitJSON::mistyped("artist", "a string or null");
        artist = it->get<std::string>();
    }
    song = Song(std::move(artist), std::move(title));
}

}  // namespace tolvane

size_t std::hash<tolvane::Song>::operator()(const tolvane::Song& s) const {
    const tolvane::text::CanonicalHash h;
    // Hashes the texts canonically, as operator== compares them, because equal songs must have
    // equal hashes.
    size_t seed = s.artist ? h(*s.artist) * 31 + 1 : 0;
    return seed ^ (h(s.title) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
