/*
 * Carries out changes and queries on the user's library, whose vectors, sets and map are altered
 * in place. Single-station operations scan the favourites, while the batch ones build a hash index
 * or set once and reach the same outcome as repeated single calls. Failed starts are counted until
 * a station joins the hidden set, and hidden and removed stations together form the exclusion set.
 * The size limits of recents and history are applied right after an insertion at the front.
 */
#include "kit/library/Library.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "kit/base/Text.h"

namespace tolvane {

namespace {

// Case-insensitive only: diacritics and width still count.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Names with the same bytes skip the conversion to UTF-16.
    if (a == b) return true;
    auto foldedA = icu::UnicodeString::fromUTF8(text::nfc(a));
    auto foldedB = icu::UnicodeString::fromUTF8(text::nfc(b));
    // Full case folding may change the length of a text, so "Straße" and "STRASSE" count as equal.
    return foldedA.foldCase() == foldedB.foldCase();
}

// Seed and value are not treated alike, so the fields of one type must be mixed in a fixed order.
size_t mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

size_t hashDate(Date d) {
    return std::hash<int64_t>{}(d.time_since_epoch().count());
}

size_t hashOptionalUuid(const std::optional<Uuid>& u) {
    return u ? mix(1, std::hash<Uuid>{}(*u)) : 0;
}

}  // namespace

bool Library::isFavorite(std::string_view stationID) const {
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const Favorite& f) { return f.station.id == stationID; });
}

// Returns whether the station is a favourite afterwards. Toggling off and on again loses the old
// folder, date and place in the list.
bool Library::toggleFavorite(const Station& station, std::optional<Uuid> folderID, Date date) {
    if (isFavorite(station.id)) {
        removeFavorite(station.id);
        return false;
    }
    favorites.push_back({station, folderID, date});
    return true;
}

// A station that is already a favourite keeps its date, its place and its stored copy. An absent
// folderID leaves it in its folder; taking it out is the work of moveFavorite.
void Library::addFavorite(const Station& station, std::optional<Uuid> folderID, Date date) {
    for (auto& favorite : favorites) {
        if (favorite.station.id != station.id) continue;
        if (folderID) favorite.folderID = folderID;
        return;
    }
    favorites.push_back({station, folderID, date});
}

void Library::removeFavorite(std::string_view stationID) {
    std::erase_if(favorites, [&](const Favorite& f) { return f.station.id == stationID; });
}

std::vector<Favorite> Library::favoritesInFolder(std::optional<Uuid> folderID) const {
    // An absent folder asks for the whole list, not just for the favourites that are in no folder.
    if (!folderID) return favorites;
    std::vector<Favorite> result;
    for (const auto& favorite : favorites)
        if (favorite.folderID == folderID) result.push_back(favorite);
    return result;
}

// The stored name may differ from the one asked for, so callers should refer to the folder by the
// returned identifier.
Uuid Library::createFolder(std::string_view name) {
    FavoriteFolder folder{Uuid::random(), uniqueFolderName(name)};
    folders.push_back(folder);
    return folder.id;
}

// The number is added to the trimmed base and not to the last candidate. With "Jazz" and "jazz 2"
// taken, "Jazz" fails, then "Jazz 2" fails because case is ignored, and "Jazz 3" is returned.
std::string Library::uniqueFolderName(std::string_view name) const {
    std::string base = text::trimWhitespaceAndLineBreaks(name);
    if (base.empty()) base = "Folder";
    std::string candidate = base;
    int64_t counter = 2;
    // Captures `candidate` by reference, so each call tests its current text.
    const auto taken = [&] {
        return std::any_of(folders.begin(), folders.end(),
                           [&](const FavoriteFolder& f) { return equalIgnoringCase(f.name, candidate); });
    };
    while (taken()) {
        candidate = base + " " + std::to_string(counter);
        ++counter;
    }
    return candidate;
}

// A blank name or an unknown folder changes nothing. The trimmed name is stored as it is, without
// the numbering that createFolder applies.
void Library::renameFolder(const Uuid& folderID, std::string_view name) {
    std::string trimmed = text::trimWhitespaceAndLineBreaks(name);
    if (trimmed.empty()) return;
    for (auto& folder : folders) {
        if (folder.id != folderID) continue;
        folder.name = std::move(trimmed);
        return;
    }
}

void Library::deleteFolder(const Uuid& folderID) {
    std::erase_if(folders, [&](const FavoriteFolder& f) { return f.id == folderID; });
    // Favourites outlive their folder; without this reset they would still point to an identifier
    // that no folder has.
    for (auto& favorite : favorites)
        if (favorite.folderID == folderID) favorite.folderID.reset();
}

void Library::moveFavorite(std::string_view stationID, std::optional<Uuid> folderID) {
    // An absent folderID passes this check and takes the favourite out of its folder. An unknown
    // folder leaves the favourite where it is.
    if (folderID && std::none_of(folders.begin(), folders.end(),
                                 [&](const FavoriteFolder& f) { return f.id == *folderID; }))
        return;
    for (auto& favorite : favorites) {
        if (favorite.station.id != stationID) continue;
        favorite.folderID = folderID;
        return;
    }
}

namespace {

// Where the first favourite of each station is. The keys point into `favorites`, which must not
// grow beyond its capacity while the map is used.
std::unordered_map<std::string_view, size_t> firstFavorites(const std::vector<Favorite>& favorites) {
    std::unordered_map<std::string_view, size_t> first;
    first.reserve(favorites.size());
    // try_emplace keeps the earliest index, which matches the single-station loops that stop at
    // the first match.
    for (size_t i = 0; i < favorites.size(); ++i) first.try_emplace(favorites[i].station.id, i);
    return first;
}

}  // namespace

// Works out the net effect first and changes `favorites` only at the end. With A a favourite and
// the input A, B, A, B, B, the old A is marked for removal, B and A are added, B is emptied and
// then added anew, which leaves A, B.
void Library::toggleFavorites(const std::vector<Station>& stations, std::optional<Uuid> folderID, Date date) {
    // The keys are views into `favorites` and `stations`, so neither may change until the loop is
    // done.
    std::unordered_map<std::string_view, bool> isFavorite;
    for (const Favorite& f : favorites) isFavorite.emplace(f.station.id, true);
    // Favourites of before that go, and the new ones in the order they came; a new one toggled off
    // again is left empty.
    std::unordered_set<std::string_view> removed;
    std::vector<std::optional<Favorite>> added;
    std::unordered_map<std::string_view, size_t> addedAt;
    for (const Station& station : stations) {
        bool& favorite = isFavorite.try_emplace(station.id, false).first->second;
        if (favorite) {
            // An entry in `addedAt` means that this call added the station, so its slot is
            // emptied. Otherwise the favourite is an old one and has to be erased. Emptying a slot
            // instead of erasing it keeps the other stored indexes right.
            if (auto it = addedAt.find(station.id); it != addedAt.end()) {
                added[it->second].reset();
                addedAt.erase(it);
            } else {
                removed.insert(station.id);
            }
        } else {
            addedAt[station.id] = added.size();
            added.push_back(Favorite{station, folderID, date});
        }
        favorite = !favorite;
    }
    // Erasing has to come before appending: an old favourite toggled off and on again is in both
    // `removed` and `added`, and its new entry must stay.
    if (!removed.empty())
        std::erase_if(favorites, [&](const Favorite& f) { return removed.count(f.station.id) != 0; });
    for (std::optional<Favorite>& favorite : added)
        if (favorite) favorites.push_back(std::move(*favorite));
}

void Library::addFavorites(const std::vector<Station>& stations, std::optional<Uuid> folderID, Date date) {
    // Room for the largest possible outcome is made before the index is built, since a
    // reallocation would leave its string views dangling.
    favorites.reserve(favorites.size() + stations.size());
    auto first = firstFavorites(favorites);
    for (const Station& station : stations) {
        if (auto it = first.find(station.id); it != first.end()) {
            if (folderID) favorites[it->second].folderID = folderID;
            continue;
        }
        favorites.push_back({station, folderID, date});
        // The new entry is indexed too, so a station repeated in the input updates it instead of
        // being added twice.
        first.emplace(favorites.back().station.id, favorites.size() - 1);
    }
}

void Library::moveFavorites(const std::vector<std::string>& stationIDs, std::optional<Uuid> folderID) {
    if (folderID && std::none_of(folders.begin(), folders.end(),
                                 [&](const FavoriteFolder& f) { return f.id == *folderID; }))
        return;
    // Only folder identifiers change below, so the views and indexes in this map stay valid.
    const auto first = firstFavorites(favorites);
    for (const std::string& id : stationIDs)
        if (auto it = first.find(id); it != first.end()) favorites[it->second].folderID = folderID;
}

void Library::removeFavorites(const std::vector<std::string>& stationIDs) {
    const std::unordered_set<std::string_view> ids(stationIDs.begin(), stationIDs.end());
    std::erase_if(favorites, [&](const Favorite& f) { return ids.count(f.station.id) != 0; });
}

void Library::fileFavorites(const std::vector<std::string>& stationIDs, std::optional<Uuid> folderID,
                            Date date, const std::function<std::optional<Station>(std::string_view)>& find) {
    // Tested once for the whole batch; no folder at all counts as a valid target and takes
    // favourites out of theirs. The result governs moves only, as additions follow addFavorite,
    // which has no such test.
    const bool folderExists =
        !folderID || std::any_of(folders.begin(), folders.end(),
                                 [&](const FavoriteFolder& f) { return f.id == *folderID; });
    // As in addFavorites, the reservation must come before the index, whose keys are views into
    // the vector. For the same reason `find` must not change the favourites.
    favorites.reserve(favorites.size() + stationIDs.size());
    auto first = firstFavorites(favorites);
    for (const std::string& id : stationIDs) {
        if (auto it = first.find(id); it != first.end()) {
            if (folderExists) favorites[it->second].folderID = folderID;
        } else if (std::optional<Station> station = find(id)) {
            favorites.push_back({std::move(*station), folderID, date});
            // The key has to come from the stored favourite, because the station that `find`
            // returned has been moved from.
            first.emplace(favorites.back().station.id, favorites.size() - 1);
        }
    }
}

void Library::recordRecent(const Station& station, Date date) {
    // The station's older entry goes first, which keeps one entry per station and lets a replay
    // move it to the front.
    std::erase_if(recents, [&](const RecentPlay& r) { return r.station.id == station.id; });
    recents.insert(recents.begin(), RecentPlay{station, date});
    if (recents.size() > maxRecents) recents.resize(maxRecents);
}

bool Library::recordSong(const Song& song, const Station& station, Date date) {
    // The history is newest first, so the first match is the station's latest play. Only that one
    // is compared: songs X, Y, X in quick succession are all stored.
    const auto newest = std::find_if(history.begin(), history.end(),
                                     [&](const SongPlay& p) { return p.stationID == station.id; });
    // With the window at 1200 seconds, a repeat after 1199 seconds is dropped and one after
    // exactly 1200 is stored. A date earlier than the stored one gives a negative difference and
    // is dropped as well.
    if (newest != history.end() && newest->song == song &&
        date - newest->heard < std::chrono::seconds(songRepeatWindowSeconds))
        return false;
    history.insert(history.begin(), SongPlay{Uuid::random(), song, station.id, station.name, date});
    if (history.size() > maxHistory) history.resize(maxHistory);
    return true;
}

void Library::clearHistory() {
    history.clear();
}

// With failuresToHide at 2, the first failure returns false and the second hides the station. The
// count is kept after that, so further failures return true again until clearFailure resets it.
bool Library::recordFailure(std::string_view stationID) {
    auto it = failures.find(stationID);
    if (it == failures.end()) it = failures.emplace(std::string(stationID), 0).first;
    it->second += 1;
    if (it->second < failuresToHide) return false;
    hidden.emplace(stationID);
    return true;
}

// Resets the count only; a station that is already hidden stays so.
void Library::clearFailure(std::string_view stationID) {
    if (auto it = failures.find(stationID); it != failures.end()) failures.erase(it);
}

void Library::hide(std::string_view stationID) {
    hidden.emplace(stationID);
}

void Library::unhide(std::string_view stationID) {
    if (auto it = hidden.find(stationID); it != hidden.end()) hidden.erase(it);
    // Without this the old count would remain at the limit, and a single new failure would hide
    // the station again.
    clearFailure(stationID);
}

TextSet Library::excludedIDs() const {
    TextSet result(hidden.begin(), hidden.end());
    result.insert(removed.begin(), removed.end());
    return result;
}

// Hidden stations still count as available; only removal by the directory matters here.
bool Library::isAvailable(std::string_view stationID) const {
    return removed.find(stationID) == removed.end();
}

// Removals add up over calls. Recents of the given stations are dropped, while favourites and
// history keep their entries.
void Library::applyRemovals(const TextSet& stationIDs) {
    if (stationIDs.empty()) return;
    removed.insert(stationIDs.begin(), stationIDs.end());
    std::erase_if(recents, [&](const RecentPlay& r) { return stationIDs.count(r.station.id) != 0; });
}

// Replaces the stored copies that have a counterpart in `stations` and leaves the others as they
// were. The index holds pointers into the argument, so nothing is copied until a match is found.
// History entries keep the station name they were recorded with.
void Library::refreshStations(const std::vector<Station>& stations) {
    if (stations.empty()) return;
    std::unordered_map<std::string_view, const Station*> index;
    index.reserve(stations.size());
    for (const auto& station : stations) index.emplace(station.id, &station);  // the first one wins
    for (auto& favorite : favorites)
        if (auto it = index.find(favorite.station.id); it != index.end()) favorite.station = *it->second;
    for (auto& recent : recents)
        if (auto it = index.find(recent.station.id); it != index.end()) recent.station = *it->second;
}

}  // namespace tolvane

// The hashes from here on cover every field that the defaulted operator== of their type compares.
// A field added to one of the types should be mixed in here too.
size_t std::hash<tolvane::FavoriteFolder>::operator()(const tolvane::FavoriteFolder& f) const noexcept {
    return tolvane::mix(std::hash<tolvane::Uuid>{}(f.id), std::hash<std::string>{}(f.name));
}

size_t std::hash<tolvane::Favorite>::operator()(const tolvane::Favorite& f) const {
    size_t seed = std::hash<tolvane::Station>{}(f.station);
    seed = tolvane::mix(seed, tolvane::hashOptionalUuid(f.folderID));
    return tolvane::mix(seed, tolvane::hashDate(f.added));
}

size_t std::hash<tolvane::RecentPlay>::operator()(const tolvane::RecentPlay& r) const {
    return tolvane::mix(std::hash<tolvane::Station>{}(r.station), tolvane::hashDate(r.played));
}

size_t std::hash<tolvane::SongPlay>::operator()(const tolvane::SongPlay& s) const {
    size_t seed = std::hash<tolvane::Uuid>{}(s.id);
    seed = tolvane::mix(seed, std::hash<tolvane::Song>{}(s.song));
    seed = tolvane::mix(seed, std::hash<std::string>{}(s.stationID));
    seed = tolvane::mix(seed, std::hash<std::string>{}(s.stationName));
    return tolvane::mix(seed, tolvane::hashDate(s.heard));
}
