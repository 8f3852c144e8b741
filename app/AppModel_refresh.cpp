/*
 * Refreshes the station catalog and searches the online directory. A refresh first gathers the
 * blocked ids, then fetches and saves on a worker that holds copies of the model's data, and
 * finally hands the outcome to a callback that updates the model. Its flag is held across all
 * these steps, so a second refresh can't overlap the first; directory searches are guarded by a
 * separate flag.
 */
#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <memory>

#include "app/AppModel.h"
#include "app/DateText.h"
#include "kit/base/Files.h"
#include "kit/base/Memory.h"
#include "kit/base/Text.h"
#include "kit/directory/Blocklist.h"
#include "kit/directory/RadioBrowser.h"

namespace tolvane {

namespace {

// The removed-stations ids in `bytes`, lower-cased.
AppModel::StationIDs blocklistIDs(std::string_view bytes) {
    return Blocklist::normalizedIDs(Blocklist::parse(bytes));
}

}  // namespace

void AppModel::refreshIfStale() {
    if (offline_) return;
    if (catalog_->needsRefresh(clock_->now())) refreshTaskBody();
}

void AppModel::refreshTaskBody() {
    refresh();
}

void AppModel::refresh(std::function<void()> done) {
    // done is called even when nothing is refreshed, so it tells the caller that the call is over,
    // not that a new catalog arrived.
    if (offline_ || refreshing_) {
        if (done) done();
        return;
    }
    setRefreshing(true);
    loadBlocklist([this, done = std::move(done)](StationIDs blocked) mutable {
        // The library as it is now: the user may have changed it while the list loaded.
        std::vector<std::string> kept;
        // Keeps each id once, favorites first: favorites A, B and recents B, C give A, B, C.
        StationIDs seen;
        for (const auto& favorite : library_.favorites)
            if (seen.insert(favorite.station.id).second) kept.push_back(favorite.station.id);
        for (const auto& recent : library_.recents)
            if (seen.insert(recent.station.id).second) kept.push_back(recent.station.id);
        std::optional<CatalogStore> store;
        // Without persistence the store stays empty and the worker writes nothing to disk.
        if (persist_) store = catalogStore_;
        client().run<RefreshResult>(
            this,
            [kept = std::move(kept), blocked = std::move(blocked), now = clock_->now(),
             store = std::move(store)](RadioBrowserClient& directory, std::stop_token stop) {
                RefreshResult result = Refresher::refresh(directory, kept, blocked, refreshLimit, now, stop);
                // Written on the worker, so encoding ten thousand stations never holds up the
                // screen. A failed save keeps the old file; the new catalog is used all the same.
                if (store) (void)store->save(result.catalog);
                return result;
            },
            [this, done = std::move(done)](DirectoryClient::Outcome<RefreshResult> outcome) {
                finishRefresh(std::move(outcome));
                // The old catalog and its indexes are gone by now, freed partly in the worker's arena.
                memory::releaseFreed();
                // Cleared before done runs, so done may itself start another refresh without being
                // turned away.
                setRefreshing(false);
                if (done) done();
            },
            DirectoryClient::Lane::refresh);
    });
}

void AppModel::finishRefresh(DirectoryClient::Outcome<RefreshResult> outcome) {
    // On failure the catalog, library and index stay as they were, and only a notice is shown.
    if (!outcome.value) {
        const QString saved = catalog_->source == Catalog::Source::directory
                                  ? DateText::abbreviatedDate(catalog_->fetched)
                                  : tr("the list that came with Tolvane");
        postNotice(tr("Couldn’t reach the station directory. Showing the saved list (%1).")
                       .arg(saved)
                       .toStdString());
        return;
    }
    RefreshResult& result = *outcome.value;
    // Worked out on a copy before the catalog moves into the model; assigned after it, as one change.
    Library library = library_;
    Refresher::apply(result, library);
    setCatalog(std::move(result.catalog));
    setLibrary(std::move(library));
    // Comes after setCatalog, since an index built earlier would describe the old catalog.
    rebuildIndex();
}

// Joins the ids from the local file with those from the URL. With no URL set, done runs before
// this call returns; otherwise it runs once the fetch has ended, whether or not that worked.
void AppModel::loadBlocklist(std::function<void(StationIDs)> done) {
    StationIDs ids;
    std::string bytes;
    // A true result from readFile means an error, so the bytes are parsed only after a good read;
    // otherwise the set starts empty.
    if (!blocklistFile_.empty() && !files::readFile(blocklistFile_, bytes)) ids = blocklistIDs(bytes);
    if (blocklistURL_.empty()) {
        done(std::move(ids));
        return;
    }
    client().run<StationIDs>(
        this,
        [transport = transport_, url = blocklistURL_](RadioBrowserClient&, std::stop_token stop) {
            return fetchBlocklist(*transport, url, stop);
        },
        [ids = std::move(ids), done = std::move(done)](DirectoryClient::Outcome<StationIDs> outcome) mutable {
            // File ids survive a failed fetch. On success the sets are joined without duplicates:
            // {a, b} and {b, c} give {a, b, c}.
            if (outcome.value) ids.merge(*outcome.value);
            done(std::move(ids));
        },
        DirectoryClient::Lane::refresh);
}

// A rejected address, a status other than 200 and a standard exception all give an empty set,
// which the caller can't tell from a list with no ids.
AppModel::StationIDs AppModel::fetchBlocklist(HTTPTransport& transport, const std::string& url,
                                              std::stop_token stop) {
    // Ids from this list remove stations for good, so only an authenticated source is asked.
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    // QUrl lower-cases the scheme while parsing, so an address written with HTTPS passes as well.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return {};
    HTTPRequest request;
    request.url = address.toString(QUrl::FullyEncoded).toStdString();
    request.headers = {{"User-Agent", RadioBrowserClient::defaultUserAgent()}};
    request.idleTimeout = blocklistTimeout;
    request.connectTimeout = blocklistTimeout;
    request.maxBodyBytes = blocklistSizeLimit;
    try {
        const HTTPResponse response = transport.data(request, stop);
        if (response.status != 200) return {};
        return blocklistIDs(response.body);
    } catch (const std::exception&) {
        return {};
    }
}

void AppModel::searchDirectory() {
    const std::string query = text::trimWhitespace(filter_.text);
    // The query is already trimmed, so text made only of spaces starts no search.
    if (offline_ || query.empty() || directorySearching_) return;
    setDirectorySearching(true);
    client().run<Stations>(
        this,
        [query](RadioBrowserClient& directory, std::stop_token stop) {
            return directory.searchStations(query, searchLimit, stop);
        },
        [this, query](DirectoryClient::Outcome<Stations> outcome) {
            if (!outcome.value) {
                postNotice(tr("Couldn’t reach the station directory. Try again in a moment.").toStdString());
            } else if (text::trimWhitespace(filter_.text) == query) {
                Stations hits = std::move(*outcome.value);
                // Checked when the answer arrives, so a station removed during the search is left
                // out too.
                std::erase_if(hits,
                              [&](const Station& station) { return library_.removed.contains(station.id); });
                setDirectoryHits(std::move(hits));
                setDirectoryQuery(query);
                recompute();
            }
            // Reached after a failure, an outdated answer and a success alike; if it stayed set,
            // every later search would return early.
            setDirectorySearching(false);
        });
}

}  // namespace tolvane
