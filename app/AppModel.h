#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/DirectoryClient.h"
#include "app/Locator.h"
#include "app/Player.h"
#include "app/Section.h"
#include "app/SingleShotTimer.h"
#include "app/StationList.h"
#include "app/Theme.h"
#include "app/interfaces/DesktopServices.h"
#include "app/interfaces/MusicSearch.h"
#include "app/interfaces/SaveDialog.h"
#include "kit/base/Clock.h"
#include "kit/base/Date.h"
#include "kit/base/SettingsStore.h"
#include "kit/directory/Catalog.h"
#include "kit/directory/CatalogStore.h"
#include "kit/directory/Refresher.h"
#include "kit/library/Library.h"
#include "kit/library/LibraryStore.h"
#include "kit/query/FacetCounts.h"
#include "kit/query/MoodBoard.h"
#include "kit/query/SmartCollection.h"
#include "kit/query/StationFilter.h"
#include "kit/query/StationQuery.h"
#include "kit/query/StationSort.h"
#include "kit/station/Coordinate.h"
#include "kit/station/Station.h"

namespace tolvane {

// The one application model: every screen reads its properties and changes the program only
// through its setters and operations. Lives on the main thread.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(tolvane::Catalog catalog READ catalog WRITE setCatalog NOTIFY catalogChanged)
    Q_PROPERTY(tolvane::Library library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(tolvane::Section section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(tolvane::StationFilter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(tolvane::StationSort sort READ sort WRITE setSort NOTIFY sortChanged)
    Q_PROPERTY(std::optional<bool> ascending READ ascending WRITE setAscending NOTIFY ascendingChanged)
    Q_PROPERTY(tolvane::StationList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(
        tolvane::AppModel::StationIDs selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(tolvane::AppModel::Stations directoryHits READ directoryHits WRITE setDirectoryHits NOTIFY
                   directoryHitsChanged)
    Q_PROPERTY(std::optional<std::string> directoryQuery READ directoryQuery WRITE setDirectoryQuery NOTIFY
                   directoryQueryChanged)
    Q_PROPERTY(bool directorySearching READ directorySearching WRITE setDirectorySearching NOTIFY
                   directorySearchingChanged)
    Q_PROPERTY(bool refreshing READ refreshing WRITE setRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(std::optional<std::string> notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(bool showPalette READ showPalette WRITE setShowPalette NOTIFY showPaletteChanged)
    Q_PROPERTY(std::optional<tolvane::SheetKind> sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    Q_PROPERTY(
        qint64 settingsRequest READ settingsRequest WRITE setSettingsRequest NOTIFY settingsRequestChanged)
    Q_PROPERTY(qint64 bigModeRequest READ bigModeRequest WRITE setBigModeRequest NOTIFY bigModeRequestChanged)
    Q_PROPERTY(qint64 searchFocusRequest READ searchFocusRequest WRITE setSearchFocusRequest NOTIFY
                   searchFocusRequestChanged)
    Q_PROPERTY(std::optional<tolvane::Coordinate> near READ near WRITE setNear NOTIFY nearChanged)
    Q_PROPERTY(bool nearIsRegion READ nearIsRegion WRITE setNearIsRegion NOTIFY nearIsRegionChanged)
    Q_PROPERTY(bool locating READ locating WRITE setLocating NOTIFY locatingChanged)
    Q_PROPERTY(tolvane::Theme theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(
        bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
    Q_PROPERTY(bool appleMusicMatching READ appleMusicMatching WRITE setAppleMusicMatching NOTIFY
                   appleMusicMatchingChanged)
    Q_PROPERTY(bool hideExplicit READ hideExplicit WRITE setHideExplicit NOTIFY hideExplicitChanged)
    Q_PROPERTY(tolvane::AppModel::TopTags topTags READ topTags WRITE setTopTags NOTIFY topTagsChanged)
    Q_PROPERTY(
        tolvane::AppModel::Facets countryFacet READ countryFacet WRITE setCountryFacet NOTIFY facetsChanged)
    Q_PROPERTY(tolvane::AppModel::Facets languageFacet READ languageFacet WRITE setLanguageFacet NOTIFY
                   facetsChanged)
    Q_PROPERTY(tolvane::AppModel::BoardCounts boardCounts READ boardCounts WRITE setBoardCounts NOTIFY
                   boardCountsChanged)
    Q_PROPERTY(tolvane::StationsByID byID READ byID WRITE setByID NOTIFY byIDChanged)

public:
    using Stations = std::vector<Station>;
    using StationIDs = std::set<std::string, std::less<>>;
    using TopTags = std::vector<TopTag>;
    using Facets = std::vector<FacetCount>;
    using BoardCounts = std::map<std::string, int64_t, std::less<>>;
    using VotedAt = std::map<std::string, Date, std::less<>>;
    using TimerFactory = std::function<std::unique_ptr<SingleShotTimer>()>;

    static constexpr std::chrono::milliseconds noticeDuration{7000};
    static constexpr std::chrono::milliseconds saveDelay{1000};
    static constexpr std::chrono::seconds serverLifetime{3600};

    // What the screens show of the catalog as a whole, counted with explicit stations hidden or not.
    struct Overview {
        bool hideExplicit = true;
        TopTags topTags;
        Facets countryFacet;
        Facets languageFacet;
        BoardCounts boardCounts;
    };
    static Overview overviewOf(std::shared_ptr<const std::vector<Station>> stations, bool hideExplicit);

    // A catalog read on a worker with the lookups made over its stations there, so that taking it
    // in costs the main thread little.
    struct CatalogRead {
        std::shared_ptr<const Catalog> catalog;
        std::optional<StationQuery::Index> index;  // over catalog->stations
        StationsByID byID;                         // over catalog->stations
        // Counted with the setting the worker was told; taken only when the model holds the same.
        std::optional<Overview> overview;
    };

    // A catalog being read on a thread of its own, which the load owns: taking the load or
    // letting it go joins the thread, so the read never outlives its holder. A load let go
    // untaken skips what is left of the read once the stations are in.
    class CatalogLoad {
    public:
        bool valid() const { return result_.valid(); }
        // Waits for the read: none when nothing could be read. Rethrows whatever the read threw,
        // memory running out included.
        std::optional<CatalogRead> take();

    private:
        friend class AppModel;
        std::future<std::optional<CatalogRead>> result_;
        std::jthread thread_;  // last: joined before the result goes
    };

    struct Services {
        SettingsStore* settings = nullptr;         // required
        std::unique_ptr<MediaEngine> engine;       // required
        std::shared_ptr<ServerResolver> resolver;  // the directory's DNS name
        std::shared_ptr<HTTPTransport> transport;  // libcurl
        DesktopServices* desktop = nullptr;        // none: links are not opened
        SaveDialog* saveDialog = nullptr;          // none: nothing is exported
        QString blocklistFile;                     // the resources' blocklist.json
        std::optional<std::string> blocklistURL;   // the build setting
        std::shared_ptr<const Clock> clock;        // the system clock
        TimerFactory makeTimer;                    // QTimer-based
        QString dataFolder;                        // $XDG_DATA_HOME/Tolvane
        QString cacheFolder;                       // $XDG_CACHE_HOME/Tolvane
        std::unique_ptr<LocationSource> location;  // none: no position is ever known
        std::function<std::string()> region;       // the desktop locale's territory code, "" for none
        std::unique_ptr<MusicSearch> musicSearch;  // none: songs open on the web search page
        // With persist: the catalog readCatalogAside() is reading, taken with takeCatalogLoad(); the
        // catalog is empty until then. None: the model reads its store itself.
        CatalogLoad catalogLoad;
    };

    // Reads the catalog a persisting model with these folders would read, on a worker, so that the
    // caller can build its windows meanwhile. With `hideExplicit`, the worker waits for its answer
    // once the stations are in and counts the overview for it; without an answer (none asked, or a
    // promise dropped unkept) the model counts its overview when it takes the stations.
    static CatalogLoad readCatalogAside(const QString& cacheFolder, std::optional<std::string> snapshotURL,
                                        std::shared_future<bool> hideExplicit = {});
    // The same with `read` in place of the store's load.
    static CatalogLoad readCatalogAside(std::function<std::optional<Catalog>()> read,
                                        std::shared_future<bool> hideExplicit = {});
    // What the model derives from the stations alone, made off the main thread for takeCatalogLoad.
    // With `hideExplicit`, the overview is counted for its answer and the first list ordered.
    static CatalogRead prepareCatalog(Catalog catalog, std::shared_future<bool> hideExplicit = {});

    // Reads files and settings only with `persist`; starts no network work and no timer.
    AppModel(bool persist, bool offline, std::optional<std::string> snapshotURL, Services services,
             QObject* parent = nullptr);
    ~AppModel() override;

    // Waits for the catalog given as Services::catalogLoad and makes it the model's; nothing when it
    // was taken already or the model read its own. A read that failed in any way leaves the
    // snapshot, as an unreadable cache does.
    void takeCatalogLoad();

    // The constants.
    Player& player() { return *player_; }
    bool persist() const { return persist_; }
    bool offline() const { return offline_; }
    DirectoryClient& client() { return *client_; }
    const CatalogStore& catalogStore() const { return catalogStore_; }
    LibraryStore& libraryStore() { return libraryStore_; }
    SettingsStore& settings() { return *settings_; }
    const Clock& clock() const { return *clock_; }
    // Opens links and fills the clipboard; none in previews.
    DesktopServices* desktop() const { return desktop_; }
    // The one HTTP stack, for the screens' own loads (logos).
    const std::shared_ptr<HTTPTransport>& transport() const { return transport_; }

    // Observed fields: a setter notifies only on a real change, then runs the field's rule.
    const Catalog& catalog() const { return *catalog_; }
    void setCatalog(Catalog catalog);
    const Library& library() const { return library_; }
    void setLibrary(Library library);
    // Edits the library in place: always notifies, then runs the library's rule.
    void editLibrary(const std::function<void(Library&)>& change);
    const Section& section() const { return section_; }
    void setSection(Section section);
    const StationFilter& filter() const { return filter_; }
    void setFilter(StationFilter filter);
    void editFilter(const std::function<void(StationFilter&)>& change);
    StationSort sort() const { return sort_; }
    void setSort(StationSort sort);
    std::optional<bool> ascending() const { return ascending_; }
    void setAscending(std::optional<bool> ascending);
    const StationList& results() const { return results_; }
    const StationIDs& selection() const { return selection_; }
    void setSelection(StationIDs selection);
    const Stations& directoryHits() const { return directoryHits_; }
    void setDirectoryHits(Stations hits);
    const std::optional<std::string>& directoryQuery() const { return directoryQuery_; }
    void setDirectoryQuery(std::optional<std::string> query);
    bool directorySearching() const { return directorySearching_; }
    void setDirectorySearching(bool searching);
    bool refreshing() const { return refreshing_; }
    void setRefreshing(bool refreshing);
    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice);
    bool showPalette() const { return showPalette_; }
    void setShowPalette(bool show);
    const std::optional<SheetKind>& sheet() const { return sheet_; }
    void setSheet(std::optional<SheetKind> sheet);
    qint64 settingsRequest() const { return settingsRequest_; }
    void setSettingsRequest(qint64 value);
    qint64 bigModeRequest() const { return bigModeRequest_; }
    void setBigModeRequest(qint64 value);
    qint64 searchFocusRequest() const { return searchFocusRequest_; }
    void setSearchFocusRequest(qint64 value);
    const std::optional<Coordinate>& near() const { return near_; }
    void setNear(std::optional<Coordinate> near);
    bool nearIsRegion() const { return nearIsRegion_; }
    void setNearIsRegion(bool value);
    bool locating() const { return locating_; }
    void setLocating(bool value);
    const VotedAt& votedAt() const { return votedAt_; }
    VotedAt& votedAt() { return votedAt_; }
    Theme theme() const { return theme_; }
    void setTheme(Theme theme);
    bool showMenuBarIcon() const { return showMenuBarIcon_; }
    void setShowMenuBarIcon(bool show);
    bool appleMusicMatching() const { return appleMusicMatching_; }
    void setAppleMusicMatching(bool matching);
    bool hideExplicit() const { return hideExplicit_; }
    void setHideExplicit(bool hide);
    const TopTags& topTags() const { return topTags_; }
    void setTopTags(TopTags tags);
    const Facets& countryFacet() const { return countryFacet_; }
    void setCountryFacet(Facets facet);
    const Facets& languageFacet() const { return languageFacet_; }
    void setLanguageFacet(Facets facet);
    const BoardCounts& boardCounts() const { return boardCounts_; }
    void setBoardCounts(BoardCounts counts);
    const StationsByID& byID() const { return byID_; }
    void setByID(StationsByID index);

    // Shows `text` and clears it noticeDuration after the latest call.
    void postNotice(std::string text);
    // Saves the library saveDelay after the latest call; nothing without `persist`.
    void scheduleSave();
    // The library written at once (termination); a failed save is dropped.
    void saveLibraryNow();

    // Each concern below lives in its own AppModel_<concern>.cpp and adds its operations here.

    // Derived lists (AppModel_lists.cpp).
    void rebuildIndex();
    void recompute();
    // The catalog prepared for queries, made again after the catalog changed.
    const StationQuery::Index& catalogIndex();
    // How many stations each mood board lists, as its query would find them.
    static BoardCounts boardCountsOf(const std::vector<Station>& stations, bool hideExplicit);
    int64_t recomputeCount() const { return recomputeCount_; }
    // The catalog's station, else a favourite's or a recent's stored copy, else a directory hit.
    std::optional<Station> stationForID(std::string_view id) const;
    // In `results` order, then the stations not listed by identifier.
    Stations selectedStations() const;
    // The position in `results` of the first selected station they list; none when they list no
    // selected station. The keyboard's Return plays only a station on screen.
    static std::optional<size_t> firstListedSelection(const StationList& results,
                                                      const StationIDs& selection);
    std::string sectionTitle() const;
    // Brings the section's own filter and sort, then shows it.
    void selectSection(Section section);

    // Near Me and filter shortcuts (AppModel_nearme.cpp).
    void locateNearMe();
    void showTag(const std::string& tag);
    void showCountry(const std::string& code);
    void toggleTag(const std::string& tag);
    bool collectionIsModified() const;
    Locator& locator() { return *locator_; }

    // Playback and the player's callbacks (AppModel_playback.cpp).
    static constexpr std::size_t playlistSizeLimit = 256000;  // a body this large is not read
    static constexpr std::chrono::seconds playlistTimeout{10};

    void hookPlayer();
    // Starts the station unless a guard refuses it (with a notice); returns before the stream starts.
    void play(const Station& station);
    // The first stream address of the playlist at `url`, read off the main thread; `done` runs on
    // the main thread, with none when the playlist could not be had.
    void resolvePlaylist(const Url& url, std::function<void(std::optional<Url>)> done);
    // The blocking read behind resolvePlaylist.
    static std::optional<Url> fetchPlaylist(HTTPTransport& transport, const Url& url,
                                            const std::string& userAgent, std::stop_token stop = {});
    void togglePlay();
    void stepFavorite(int64_t step);
    void playFavorite(int64_t n);
    void handleStarted(const Station& station);
    // A failure of this machine (no audio output, no network) says nothing about the station and
    // is not counted against it.
    void handleFailed(const Station& station, const std::string& message,
                      FailureCause cause = FailureCause::station);
    void handleSong(const Song& song, const Station& station);
    // The number of the latest play request; only that one may start the player. Stopping the
    // player, hiding the station or its failure ends a request still reading its playlist.
    int64_t playRequest() const { return playRequest_; }

    // Library actions (AppModel_library.cpp).
    static constexpr std::chrono::seconds voteInterval{600};

    void toggleFavorite(const Station& station);
    void toggleFavorite();
    void addToFavorites(const Stations& stations, std::optional<Uuid> folderID);
    void moveToFolder(const std::vector<std::string>& stationIDs, std::optional<Uuid> folderID);
    // Removes the favourites of every one of the stations.
    void removeFromFavorites(const std::vector<std::string>& stationIDs);
    Uuid createFolder(const std::string& name, const std::vector<std::string>& stationIDs);
    void deleteFolder(const Uuid& folderID);
    void saveCollection(const std::string& name);
    void updateCollection();
    void deleteCollection(const Uuid& collectionID);
    void hideStation(const Station& station);
    void unhideStation(const Station& station);
    bool canVote(const Station& station) const;
    void vote(const Station& station);
    // Opens the user's mail program with a request to remove the station from the directory.
    void requestRemoval(const Station& station);

    // Catalog refresh and directory search (AppModel_refresh.cpp).
    static constexpr int64_t refreshLimit = 10'000;
    static constexpr int64_t searchLimit = 100;
    static constexpr std::size_t blocklistSizeLimit = 1024 * 1024;
    static constexpr std::chrono::seconds blocklistTimeout{15};

    // Refreshes when the catalog is the snapshot or older than a week.
    void refreshIfStale();
    // Replaces the catalog with the directory's; `done` runs when this call is over, at once when
    // a refresh already runs.
    void refresh(std::function<void()> done = {});
    void refreshTaskBody();
    // The removed-stations ids, lower-cased: the resources' list and the remote one. Never fails.
    void loadBlocklist(std::function<void(StationIDs)> done);
    // The remote list's ids; none unless `url` is https and answers 200.
    static StationIDs fetchBlocklist(HTTPTransport& transport, const std::string& url,
                                     std::stop_token stop = {});
    // Searches the whole directory for the filter's text.
    void searchDirectory();

    // Export and window requests (AppModel_requests.cpp).
    void exportHistory();
    void openSettings(const std::string& tab);
    void openBigMode();
    // Opens the song on Apple Music: its catalog page when matching is on and the model online,
    // else the web search page.
    void openInAppleMusic(const Song& song);

signals:
    void catalogChanged();
    void libraryChanged();
    void sectionChanged();
    void filterChanged();
    void sortChanged();
    void ascendingChanged();
    void resultsChanged();
    void selectionChanged();
    void directoryHitsChanged();
    void directoryQueryChanged();
    void directorySearchingChanged();
    void refreshingChanged();
    void noticeChanged();
    void showPaletteChanged();
    void sheetChanged();
    void settingsRequestChanged();
    void bigModeRequestChanged();
    void searchFocusRequestChanged();
    void nearChanged();
    void nearIsRegionChanged();
    void locatingChanged();
    void themeChanged();
    void showMenuBarIconChanged();
    void appleMusicMatchingChanged();
    void hideExplicitChanged();
    void topTagsChanged();
    void facetsChanged();
    void boardCountsChanged();
    void byIDChanged();

protected:
    // Stores `value` and emits `changed` when it differs; true when it did. An equal value is
    // stored too: lists over a new catalog let the old one go.
    template <class T>
    bool assign(T& field, T value, void (AppModel::*changed)()) {
        const bool differs = !(field == value);
        field = std::move(value);
        if (differs) emit(this->*changed)();
        return differs;
    }
    void setResults(StationList results);
    std::unique_ptr<SingleShotTimer> makeTimer();

private:
    void libraryChangedFrom(const Library& old);
    void filterChangedFrom(const StationFilter& old);
    void readSettings();
    // The sort's after-change rule without Near Me's location request.
    void assignSort(StationSort sort);

    void setOverview(Overview overview);

    // Declared order of the fields.
    std::unique_ptr<Player> player_;
    bool persist_;
    bool offline_;
    std::unique_ptr<DirectoryClient> client_;
    CatalogStore catalogStore_;
    LibraryStore libraryStore_;
    std::unique_ptr<SingleShotTimer> saveTask_;
    std::shared_ptr<const Catalog> catalog_;  // shared with the lists built over it
    CatalogLoad catalogLoad_;                 // Services::catalogLoad, until taken
    Library library_;
    Section section_ = Section::browse();
    StationFilter filter_;
    StationSort sort_ = StationSort::popularity;
    std::optional<bool> ascending_;
    StationList results_;
    StationIDs selection_;
    Stations directoryHits_;
    std::optional<std::string> directoryQuery_;
    bool directorySearching_ = false;
    bool refreshing_ = false;
    std::optional<std::string> notice_;
    bool showPalette_ = false;
    std::optional<SheetKind> sheet_;
    qint64 settingsRequest_ = 0;
    qint64 bigModeRequest_ = 0;
    qint64 searchFocusRequest_ = 0;
    std::optional<Coordinate> near_;
    bool nearIsRegion_ = false;
    bool locating_ = false;
    VotedAt votedAt_;
    std::unique_ptr<SingleShotTimer> noticeTask_;
    Theme theme_ = Theme::system;
    bool showMenuBarIcon_ = true;
    bool appleMusicMatching_ = false;
    bool hideExplicit_ = true;
    TopTags topTags_;
    Facets countryFacet_;
    Facets languageFacet_;
    BoardCounts boardCounts_;
    StationsByID byID_;

    SettingsStore* settings_;
    std::shared_ptr<const Clock> clock_;
    TimerFactory timerFactory_;
    int64_t recomputeCount_ = 0;

    // Derived lists.
    // Holds recomputes back while it lives and runs one at its end when any was asked for.
    class RecomputeOnce {
    public:
        explicit RecomputeOnce(AppModel& model);
        ~RecomputeOnce();

    private:
        AppModel& model_;
    };
    int recomputeHeld_ = 0;
    bool recomputeWanted_ = false;
    std::shared_ptr<const std::vector<Station>> catalogStations() const;
    // The index a catalog section queries, with the stations it runs over.
    struct QuerySource {
        const StationQuery::Index& index;
        std::shared_ptr<const std::vector<Station>> stations;
    };
    QuerySource querySource();
    bool catalogIndexIsCurrent() const;
    // The catalog replaced without comparing it to the one held.
    void adoptCatalog(std::shared_ptr<const Catalog> catalog);
    void dropCatalogIndex();
    Stations textFilter(Stations stations) const;
    Stations hiddenStations() const;
    const SmartCollection* collectionOnScreen() const;
    std::optional<StationQuery::Index> catalogIndex_;             // over catalog_->stations
    std::shared_ptr<const std::vector<Station>> mergedStations_;  // what mergedIndex_ runs over
    std::optional<StationQuery::Index> mergedIndex_;              // the catalog and the hits it lacks
    Stations mergedHits_;  // the directory hits mergedIndex_ was made for

    // Near Me.
    void startLocateNearMe();
    void showInBrowse(StationFilter filter);
    void finishLocateNearMe(std::optional<Coordinate> position);
    std::unique_ptr<Locator> locator_;
    std::function<std::string()> region_;

    // Library actions.
    // The folder shown when the section is a favourites folder.
    std::optional<Uuid> folderShown() const;
    void fileInto(Library& library, const std::vector<std::string>& stationIDs,
                  std::optional<Uuid> folderID) const;
    DesktopServices* desktop_;

    // Refresh, search, export and window requests.
    void finishRefresh(DirectoryClient::Outcome<RefreshResult> outcome);
    SaveDialog* saveDialog_;
    std::unique_ptr<MusicSearch> musicSearch_;
    std::string blocklistFile_;
    std::string blocklistURL_;

    // Playback.
    struct PlaylistRead {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    // Gives up the play request that waits for its playlist, if any.
    void endPendingPlay();
    // Hands the stream at `address` to the player, after reading it when it is a playlist. Every
    // start of a station goes through here, so none plays a playlist file as if it were audio.
    void startStream(const Station& station, const Url& address);
    // Starts the player's station again after a stop or a failure.
    void restart(const Station& station);
    std::shared_ptr<HTTPTransport> transport_;
    int64_t playRequest_ = 0;
    std::optional<std::string> pendingPlay_;  // the station whose playlist is being read
    // Last, so the reads are stopped and joined before anything they could reach goes.
    std::vector<PlaylistRead> playlistReads_;
};

}  // namespace tolvane
