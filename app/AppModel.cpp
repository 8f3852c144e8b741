/*
 * Builds the model from its services, takes in a catalog read on a worker thread, and holds the
 * setters of the observed fields. The constructor either loads a catalog itself or keeps the
 * pending load, which takeCatalogLoad() later waits for and adopts on the caller's thread. Setters
 * store through assign(), which signals a real change; those for library, section, filter, sort
 * and direction then lead to recompute(), while the plain ones leave that to their caller. A new
 * catalog goes through adoptCatalog(), which drops the index made over the old stations before
 * anyone is notified.
 */
#include "app/AppModel.h"

#include <QDir>
#include <QStandardPaths>

#include <thread>

#include "BuildConfig.h"
#include "app/Resources.h"
#include "kit/base/ISODate.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

// A per-user base folder (data or cache) with "Tolvane" appended; nothing is created here.
QString tolvaneFolder(const QString& given, QStandardPaths::StandardLocation location, const char* fallback) {
    // A given folder is used as it stands, with no name appended. Otherwise, with no location from
    // Qt, a home of /home/u and the fallback "/.cache" give /home/u/.cache/Tolvane.
    if (!given.isEmpty()) return given;
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty()) base = QDir::homePath() + QLatin1String(fallback);
    return base + QStringLiteral("/Tolvane");
}

CatalogStore catalogStoreIn(const QString& cacheFolder, std::optional<std::string> snapshotURL) {
    return CatalogStore(
        tolvaneFolder(cacheFolder, QStandardPaths::GenericCacheLocation, "/.cache").toStdString() +
            "/catalog.json",
        std::move(snapshotURL));
}

// Writes the default transport back into `services`, so the constructor, which moves
// services.transport into transport_ after client_ is built, shares one transport with the
// directory client. The clock is captured by value because the client's time function outlives
// `services`.
std::shared_ptr<RadioBrowserClient> makeRadioBrowser(AppModel::Services& services) {
    auto resolver = services.resolver ? services.resolver : std::make_shared<DNSServerResolver>();
    if (!services.transport) services.transport = std::make_shared<CurlTransport>();
    auto transport = services.transport;
    auto clock = services.clock;
    const DirectorySettings settings;
    return std::make_shared<RadioBrowserClient>(
        std::move(resolver), std::move(transport), RadioBrowserClient::defaultUserAgent(settings),
        RadioBrowserClient::randomShuffle(), AppModel::serverLifetime,
        [clock] { return clock ? clock->now() : tolvane::now(); }, settings.directoryDNSName);
}

// A catalog nothing could be read for: empty, fetched in the distant past, so the first refresh
// replaces it.
std::shared_ptr<const Catalog> emptyCatalog() {
    return std::make_shared<const Catalog>(std::vector<Station>{}, ISODate::distantPast,
                                           Catalog::Source::snapshot);
}

}  // namespace

// Members are initialized in the header's order, not this list's, and several steps rely on it:
// the player asks services.makeTimer for its timer before that factory is moved into
// timerFactory_, and client_ fills in services.transport before transport_ takes it. `settings` is
// dereferenced at once, so it must not be null.
AppModel::AppModel(bool persist, bool offline, std::optional<std::string> snapshotURL, Services services,
                   QObject* parent)
    : QObject(parent),
      player_(std::make_unique<Player>(*services.settings, std::move(services.engine),
                                       services.makeTimer ? services.makeTimer() : nullptr)),
      persist_(persist),
      offline_(offline),
      client_(std::make_unique<DirectoryClient>(makeRadioBrowser(services))),
      catalogStore_(catalogStoreIn(services.cacheFolder, std::move(snapshotURL))),
      libraryStore_(tolvaneFolder(services.dataFolder, QStandardPaths::GenericDataLocation, "/.local/share")
                            .toStdString() +
                        "/library.json",
                    [clock = services.clock] { return clock ? clock->now() : tolvane::now(); }),
      catalog_(emptyCatalog()),
      settings_(services.settings),
      clock_(services.clock ? services.clock : std::make_shared<SystemClock>()),
      timerFactory_(std::move(services.makeTimer)),
      locator_(std::make_unique<Locator>(std::move(services.location), [this] { return makeTimer(); })),
      region_(std::move(services.region)),
      desktop_(services.desktop),
      saveDialog_(services.saveDialog),
      musicSearch_(std::move(services.musicSearch)),
      blocklistFile_(services.blocklistFile.isEmpty()
                         ? resourcePath(QStringLiteral("blocklist.json")).toStdString()
                         : services.blocklistFile.toStdString()),
      blocklistURL_(services.blocklistURL ? *services.blocklistURL : std::string(build::blocklistURL)),
      transport_(std::move(services.transport)) {
    // Three cases: a persisting model with a pending load keeps the empty catalog until
    // takeCatalogLoad(); one without a load reads its store here, blocking; a model that does not
    // persist reads only the snapshot. When nothing loads, the empty catalog stays.
    if (persist_ && services.catalogLoad.valid())
        catalogLoad_ = std::move(services.catalogLoad);
    else if (std::optional<Catalog> loaded = persist_ ? catalogStore_.load() : catalogStore_.loadSnapshot())
        catalog_ = std::make_shared<const Catalog>(std::move(*loaded));
    if (persist_) library_ = libraryStore_.load();
    if (persist_) readSettings();
    rebuildIndex();
    hookPlayer();
}

AppModel::~AppModel() = default;

AppModel::CatalogLoad AppModel::readCatalogAside(const QString& cacheFolder,
                                                 std::optional<std::string> snapshotURL,
                                                 std::shared_future<bool> hideExplicit) {
    // The store, and with it the file's path, is made on the calling thread; only load() runs on
    // the worker.
    return readCatalogAside(
        [store = catalogStoreIn(cacheFolder, std::move(snapshotURL))] { return store.load(); },
        std::move(hideExplicit));
}

AppModel::CatalogLoad AppModel::readCatalogAside(std::function<std::optional<Catalog>()> read,
                                                 std::shared_future<bool> hideExplicit) {
    std::promise<std::optional<CatalogRead>> promise;
    CatalogLoad load;
    // The future must be taken before the promise moves into the thread's closure.
    load.result_ = promise.get_future();
    load.thread_ = std::jthread([read = std::move(read), promise = std::move(promise),
                                 hideExplicit = std::move(hideExplicit)](std::stop_token stop) mutable {
        // Whatever stops the read, memory running out too, goes to whoever takes the load.
        try {
            std::optional<Catalog> loaded = read();
            // A stop request cannot interrupt read() itself; it is looked at once the stations are
            // in, and spares the preparation. The jthread makes that request when it is destroyed,
            // before joining.
            if (!loaded || stop.stop_requested())
                promise.set_value(std::nullopt);
            else
                promise.set_value(prepareCatalog(std::move(*loaded), std::move(hideExplicit)));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    return load;
}

std::optional<AppModel::CatalogRead> AppModel::CatalogLoad::take() {
    // Moving the future out makes valid() false even if get() throws, so a second
    // takeCatalogLoad() returns at once.
    std::future<std::optional<CatalogRead>> result = std::move(result_);
    // Joined as this returns or throws; the read has ended by then.
    const std::jthread thread = std::move(thread_);
    return result.get();
}

void AppModel::takeCatalogLoad() {
    if (!catalogLoad_.valid()) return;
    std::optional<CatalogRead> read;
    try {
        read = catalogLoad_.take();
    } catch (...) {
        // setCatalog() does not rebuild the derived lists, so rebuildIndex() follows, whether or
        // not a snapshot was found.
        if (std::optional<Catalog> snapshot = catalogStore_.loadSnapshot()) setCatalog(std::move(*snapshot));
        rebuildIndex();
        return;
    }
    if (!read) return;
    // An equal catalog is not adopted, so catalogChanged is not emitted. The prepared lookups run
    // over the read's own stations and go with it; new ones are made over the catalog held.
    if (*catalog_ == *read->catalog) {
        rebuildIndex();
        return;
    }
    // Adopt first: adoptCatalog() drops the catalog index, so a prepared index stored before it
    // would be lost.
    adoptCatalog(std::move(read->catalog));
    catalogIndex_ = std::move(read->index);
    setByID(std::move(read->byID));
    // The worker counted for the setting as it stood then; the user may have changed it since.
    if (!read->overview || read->overview->hideExplicit != hideExplicit_) {
        rebuildIndex();
        return;
    }
    setOverview(std::move(*read->overview));
    recompute();
}

std::unique_ptr<SingleShotTimer> AppModel::makeTimer() {
    if (timerFactory_) return timerFactory_();
    return std::make_unique<QtSingleShotTimer>();
}

void AppModel::setCatalog(Catalog catalog) {
    // An equal catalog keeps the object already held, shared with the lists built over it.
    if (*catalog_ == catalog) return;
    adoptCatalog(std::make_shared<const Catalog>(std::move(catalog)));
}

void AppModel::adoptCatalog(std::shared_ptr<const Catalog> catalog) {
    catalog_ = std::move(catalog);
    // Dropped before the signal, so a slot asking for catalogIndex() does not get one over the old
    // stations.
    dropCatalogIndex();
    emit catalogChanged();
}

void AppModel::setLibrary(Library library) {
    // Copied before the change, since libraryChangedFrom() compares old and new. It runs for an
    // equal library too, which then schedules a save but no recompute.
    Library old = library_;
    assign(library_, std::move(library), &AppModel::libraryChanged);
    libraryChangedFrom(old);
}

void AppModel::editLibrary(const std::function<void(Library&)>& change) {
    Library old = library_;
    change(library_);
    emit libraryChanged();
    libraryChangedFrom(old);
}

void AppModel::libraryChangedFrom(const Library& old) {
    // Comes before the early return, so changes that leave the lists alone are saved too.
    scheduleSave();
    const auto excluded = [](const Library& library) {
        StationIDs ids(library.hidden.begin(), library.hidden.end());
        ids.insert(library.removed.begin(), library.removed.end());
        return ids;
    };
    // Hidden and removed identifiers count as one set: hidden {a} with removed {b} equals hidden
    // {} with removed {a, b}, so such a move alone does not recompute.
    if (excluded(old) == excluded(library_) && old.favorites == library_.favorites &&
        old.recents == library_.recents)
        return;
    recompute();
}

void AppModel::setSection(Section section) {
    if (!assign(section_, std::move(section), &AppModel::sectionChanged)) return;
    // The selection belonged to the former section's list; setting the same section again returns
    // above and keeps it.
    setSelection({});
    recompute();
}

void AppModel::setFilter(StationFilter filter) {
    StationFilter old = filter_;
    if (!assign(filter_, std::move(filter), &AppModel::filterChanged)) return;
    filterChangedFrom(old);
}

// Emits filterChanged even when `change` altered nothing, unlike setFilter(); the rule after it
// still runs only on a real difference.
void AppModel::editFilter(const std::function<void(StationFilter&)>& change) {
    StationFilter old = filter_;
    change(filter_);
    emit filterChanged();
    if (old == filter_) return;
    filterChangedFrom(old);
}

void AppModel::filterChangedFrom(const StationFilter& old) {
    // Directory hits answer one search text. They are cleared when the text changes, but kept when
    // only other parts of the filter do.
    if (!text::canonicallyEqual(old.text, filter_.text)) {
        setDirectoryHits({});
        setDirectoryQuery(std::nullopt);
    }
    recompute();
}

void AppModel::assignSort(StationSort sort) {
    if (!assign(sort_, sort, &AppModel::sortChanged)) return;
    setAscending(std::nullopt);
    // Needed even after setAscending(), which recomputes only if a direction had been set: with
    // none set, clearing it changes nothing.
    recompute();
}

void AppModel::setAscending(std::optional<bool> ascending) {
    // None and false are different values here, so going from one to the other notifies and
    // recomputes.
    if (assign(ascending_, ascending, &AppModel::ascendingChanged)) recompute();
}

void AppModel::setResults(StationList results) {
    assign(results_, std::move(results), &AppModel::resultsChanged);
}

void AppModel::setSelection(StationIDs selection) {
    assign(selection_, std::move(selection), &AppModel::selectionChanged);
}

void AppModel::setDirectoryHits(Stations hits) {
    // Does not recompute; filterChangedFrom() does so itself after clearing the hits.
    assign(directoryHits_, std::move(hits), &AppModel::directoryHitsChanged);
}

void AppModel::setDirectoryQuery(std::optional<std::string> query) {
    assign(directoryQuery_, std::move(query), &AppModel::directoryQueryChanged);
}

void AppModel::setDirectorySearching(bool searching) {
    assign(directorySearching_, searching, &AppModel::directorySearchingChanged);
}

void AppModel::setRefreshing(bool refreshing) {
    assign(refreshing_, refreshing, &AppModel::refreshingChanged);
}

void AppModel::setNotice(std::optional<std::string> notice) {
    assign(notice_, std::move(notice), &AppModel::noticeChanged);
}

void AppModel::setShowPalette(bool show) {
    assign(showPalette_, show, &AppModel::showPaletteChanged);
}

void AppModel::setSheet(std::optional<SheetKind> sheet) {
    assign(sheet_, std::move(sheet), &AppModel::sheetChanged);
}

void AppModel::setSettingsRequest(qint64 value) {
    // Here and in the next two setters, a number equal to the one held emits nothing, so a
    // repeated request needs a new one: 3, then 4.
    assign(settingsRequest_, value, &AppModel::settingsRequestChanged);
}

void AppModel::setBigModeRequest(qint64 value) {
    assign(bigModeRequest_, value, &AppModel::bigModeRequestChanged);
}

void AppModel::setSearchFocusRequest(qint64 value) {
    assign(searchFocusRequest_, value, &AppModel::searchFocusRequestChanged);
}

void AppModel::setNear(std::optional<Coordinate> near) {
    assign(near_, near, &AppModel::nearChanged);
}

void AppModel::setNearIsRegion(bool value) {
    assign(nearIsRegion_, value, &AppModel::nearIsRegionChanged);
}

void AppModel::setLocating(bool value) {
    assign(locating_, value, &AppModel::locatingChanged);
}

// These three have no equality of their own: every assignment notifies.
void AppModel::setTopTags(TopTags tags) {
    topTags_ = std::move(tags);
    emit topTagsChanged();
}

void AppModel::setCountryFacet(Facets facet) {
    countryFacet_ = std::move(facet);
    // Shared with the language facet: a slot run between the two setters sees the new countries
    // beside the old languages.
    emit facetsChanged();
}

void AppModel::setLanguageFacet(Facets facet) {
    languageFacet_ = std::move(facet);
    emit facetsChanged();
}

void AppModel::setBoardCounts(BoardCounts counts) {
    assign(boardCounts_, std::move(counts), &AppModel::boardCountsChanged);
}

void AppModel::setByID(StationsByID index) {
    // takeCatalogLoad() calls this after adoptCatalog(), so slots on byIDChanged find the new
    // catalog in place, while those on catalogChanged still see the old index.
    assign(byID_, std::move(index), &AppModel::byIDChanged);
}

}  // namespace tolvane
