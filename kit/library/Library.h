#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Date.h"
#include "kit/base/Uuid.h"
#include "kit/metadata/Song.h"
#include "kit/query/SmartCollection.h"
#include "kit/station/Station.h"

namespace tolvane {

// A named folder of favourites.
struct FavoriteFolder {
    Uuid id;
    std::string name;

    friend bool operator==(const FavoriteFolder&, const FavoriteFolder&) = default;
};

// One favourite station, with a full copy of the station so that it can be shown and played when
// the catalog does not hold it.
struct Favorite {
    Station station;
    std::optional<Uuid> folderID;  // absent: in no folder
    Date added;

    friend bool operator==(const Favorite&, const Favorite&) = default;
};

struct RecentPlay {
    Station station;
    Date played;

    friend bool operator==(const RecentPlay&, const RecentPlay&) = default;
};

// One heard song.
struct SongPlay {
    Uuid id;
    Song song;
    std::string stationID;
    std::string stationName;
    Date heard;

    friend bool operator==(const SongPlay&, const SongPlay&) = default;
};

// Everything the user keeps apart from the catalog. The limits hold only for entries added through
// the operations below; a library read from a file keeps every entry.
struct Library {
    static constexpr size_t maxRecents = 100;
    static constexpr size_t maxHistory = 5000;
    static constexpr int64_t failuresToHide = 2;
    // The same song from the same station within this many seconds is not recorded again.
    static constexpr int64_t songRepeatWindowSeconds = 1200;

    std::vector<Favorite> favorites;      // in the order they were added; one per station
    std::vector<FavoriteFolder> folders;  // in the order they were created
    std::vector<RecentPlay> recents;      // newest first; one per station
    std::vector<SongPlay> history;        // newest first
    std::vector<SmartCollection> collections;
    std::map<std::string, int64_t, std::less<>> failures;  // failed starts in a row, by station identifier
    std::set<std::string, std::less<>> hidden;
    std::set<std::string, std::less<>> removed;  // stations the directory no longer lists

    friend bool operator==(const Library&, const Library&) = default;

    bool isFavorite(std::string_view stationID) const;
    bool toggleFavorite(const Station& station, std::optional<Uuid> folderID, Date date);
    void addFavorite(const Station& station, std::optional<Uuid> folderID, Date date);
    void removeFavorite(std::string_view stationID);
    std::vector<Favorite> favoritesInFolder(std::optional<Uuid> folderID) const;

    Uuid createFolder(std::string_view name);
    std::string uniqueFolderName(std::string_view name) const;
    void renameFolder(const Uuid& folderID, std::string_view name);
    void deleteFolder(const Uuid& folderID);
    void moveFavorite(std::string_view stationID, std::optional<Uuid> folderID);

    // Each of these leaves the library as the single-station operation above would, called for each
    // station or identifier in turn, in one pass however many there are.
    void toggleFavorites(const std::vector<Station>& stations, std::optional<Uuid> folderID, Date date);
    void addFavorites(const std::vector<Station>& stations, std::optional<Uuid> folderID, Date date);
    void moveFavorites(const std::vector<std::string>& stationIDs, std::optional<Uuid> folderID);
    void removeFavorites(const std::vector<std::string>& stationIDs);
    // For each identifier in turn: a station that is no favourite and that `find` knows is added in
    // the folder (addFavorite); any other is moved there (moveFavorite).
    void fileFavorites(const std::vector<std::string>& stationIDs, std::optional<Uuid> folderID, Date date,
                       const std::function<std::optional<Station>(std::string_view)>& find);

    void recordRecent(const Station& station, Date date);
    // Returns whether the song was stored.
    bool recordSong(const Song& song, const Station& station, Date date);
    void clearHistory();

    // Returns whether the station is now hidden.
    bool recordFailure(std::string_view stationID);
    void clearFailure(std::string_view stationID);
    void hide(std::string_view stationID);
    void unhide(std::string_view stationID);

    // The stations that station lists leave out: hidden or removed.
    TextSet excludedIDs() const;
    bool isAvailable(std::string_view stationID) const;
    void applyRemovals(const TextSet& stationIDs);
    void refreshStations(const std::vector<Station>& stations);
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::FavoriteFolder> {
    size_t operator()(const tolvane::FavoriteFolder& f) const noexcept;
};
template <>
struct std::hash<tolvane::Favorite> {
    size_t operator()(const tolvane::Favorite& f) const;
};
template <>
struct std::hash<tolvane::RecentPlay> {
    size_t operator()(const tolvane::RecentPlay& r) const;
};
template <>
struct std::hash<tolvane::SongPlay> {
    size_t operator()(const tolvane::SongPlay& s) const;
};
