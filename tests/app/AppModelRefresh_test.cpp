/*
 * Runs a real AppModel against loopback servers and checks what refreshes, searches, votes,
 * exports and window requests do to its catalog, cache file, library and notice. A test builds a
 * Rig, adjusts its fields, then calls make(), which copies or moves them into the model's
 * services, so the blocklist address and the music search have to be set before that call.
 * Directory requests pass through RoutingTransport to the loopback directory, others to a real
 * curl transport. Network work finishes asynchronously, so tests wait on the model's flags, while
 * catalog ages come from a fake clock and are exact.
 */
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "LoopbackDirectory.h"
#include "LoopbackServer.h"
#include "app/AppModel.h"
#include "app/interfaces/MusicSearch.h"
#include "kit/base/Files.h"
#include "kit/base/ISODate.h"
#include "kit/directory/Blocklist.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/HistoryExport.h"
#include "kit/station/StationJSON.h"
#include "support/CountingSettings.h"
#include "support/FakeEngine.h"
#include "support/FakeTime.h"
#include "support/RecordingDesktop.h"
#include "support/Stations.h"

using namespace tolvane;
using namespace std::chrono_literals;
using tolvane::testing::LoopbackDirectory;
using tolvane::testing::LoopbackServer;
using tolvane::testing::readTestData;
namespace fs = std::filesystem;

namespace {

// The top list and the search by name share this path. Only the presence of a "name" parameter
// tells them apart, so the Rig's script and topRequests() both look for it.
const std::string topPath = "/json/stations/search";

// The directory's hosts go to the loopback directory; any other address (the remote removed-stations
// list on 127.0.0.1) to libcurl trusting the test authority. Requests of the latter are noted.
class RoutingTransport : public HTTPTransport {
public:
    explicit RoutingTransport(std::shared_ptr<HTTPTransport> directory)
        : directory_(std::move(directory)),
          curl_(CurlTransport::Options{tolvane::testing::TestCertificateAuthority::shared().caFile()}) {}

    HTTPResponse data(const HTTPRequest& request, std::stop_token stop) override {
        if (request.url.find("example.org") != std::string::npos) {
            // The hook runs before the request is passed on, so a request held here has not yet
            // reached the directory and is missing from its record of requests.
            if (beforeDirectory) beforeDirectory(request, stop);
            return directory_->data(request, stop);
        }
        {
            // The lock covers only the list. It is released before the transfer starts, so
            // others() can be called while a request is still under way.
            std::lock_guard lock(mutex_);
            others_.push_back(request);
        }
        return curl_.data(request, stop);
    }
    std::vector<HTTPRequest> others() const {
        std::lock_guard lock(mutex_);
        return others_;
    }
    // Set before the model runs: called on the worker before a directory request goes out, and
    // may hold it there.
    std::function<void(const HTTPRequest&, std::stop_token)> beforeDirectory;

private:
    std::shared_ptr<HTTPTransport> directory_;
    CurlTransport curl_;
    mutable std::mutex mutex_;
    std::vector<HTTPRequest> others_;
};

// A remote removed-stations list on loopback HTTPS: answers `status` with `body`.
struct RemoteList {
    LoopbackServer server;
    std::atomic<int> status = 200;
    // The handler reads this without taking the mutex, which guards only userAgents, so it has to
    // be set before a request can arrive. The status is atomic instead.
    std::string body;
    std::mutex mutex;
    std::vector<std::string> userAgents;

    RemoteList() {
        server.routes().Get("/blocklist.json", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                // Noted before the status is considered, so requests() counts failed answers too.
                // With status 304, the count rises by one although no body is sent.
                userAgents.push_back(req.get_header_value("User-Agent"));
            }
            res.status = status;
            if (status == 200) res.set_content(body, "application/json");
        });
        server.start();
    }
    std::string url() const { return server.url("/blocklist.json"); }
    int requests() {
        std::lock_guard lock(mutex);
        return static_cast<int>(userAgents.size());
    }
};

// Answers every song search with `answer`, at once, and counts the searches.
class FakeMusicSearch : public MusicSearch {
public:
    // The counter belongs to the test and is held by reference, so the test can still read it
    // after the fake itself has been moved into the model.
    explicit FakeMusicSearch(std::optional<QUrl> answer, int& searches)
        : answer_(std::move(answer)), searches_(searches) {}
    void find(const Song&, QObject*, Answer answer) override {
        ++searches_;
        // The callback runs before find() returns, so a test can check the outcome straight after
        // the call, without running an event loop.
        answer(answer_);
    }

private:
    std::optional<QUrl> answer_;
    int& searches_;
};

// A model whose directory is the loopback one: the recorded top list, and the Belgian stations as
// the pool that look-ups and searches find.
struct Rig {
    QTemporaryDir dir;
    testpeers::FakeClock clock;
    testpeers::FakeTimers timers{&clock};
    testpeers::CountingSettings settings;
    testpeers::FakeEngine::Log engineLog;
    testpeers::RecordingDesktop desktop;
    testpeers::RecordingSaveDialog dialog;
    LoopbackDirectory directory;
    // Initialised from the directory declared just above it, so these two members have to keep
    // their order. The same goes for the timers, which take the address of the clock.
    std::shared_ptr<RoutingTransport> transport = std::make_shared<RoutingTransport>(directory.transport());
    std::vector<Station> top = decodeStations(readTestData("stations_topclick_off0_lim128.json"));
    std::vector<Station> pool = decodeStations(readTestData("stations_search_countrycode_be.json"));
    // Read when a search request is answered, not when the script is installed, so a test can set
    // this and the status after the Rig has been constructed.
    std::string searchBody = "[]";
    int searchStatus = 200;
    std::string blocklistFile;
    std::string blocklistURL;
    // Declared after the clock, timers, settings, engine log, desktop and dialog that the model
    // uses by pointer or reference. Members are destroyed in reverse order, so the model goes
    // first.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MusicSearch> musicSearch;

    Rig() {
        directory.addStations(readTestData("stations_search_countrycode_be.json"));
        directory.script(
            [this](const LoopbackDirectory::Seen& seen, int) -> std::optional<LoopbackDirectory::Answer> {
                // Returning no answer leaves the request to whatever addStations() or answer() has
                // set up, which is how look-ups by id and votes are served.
                if (seen.path != topPath) return std::nullopt;
                // A request with name=radio gets searchStatus and searchBody. One without a name
                // gets 200 and the recorded top list, so a test can make searches fail while
                // refreshes still work.
                if (seen.params.count("name")) return LoopbackDirectory::Answer{searchStatus, searchBody};
                return LoopbackDirectory::Answer{200, readTestData("stations_topclick_off0_lim128.json")};
            });
        // Only the path is chosen here. The file does not exist until writeBlocklist() is called,
        // and the export tests count on that when they list the folder's contents.
        blocklistFile = (dir.path() + "/blocklist.json").toStdString();
    }

    QString cache() const { return dir.path() + "/cache/Tolvane"; }
    std::string cacheFile() const { return (cache() + "/catalog.json").toStdString(); }

    AppModel& make(bool persist = true, bool offline = false,
                   std::optional<std::string> snapshot = std::nullopt) {
        AppModel::Services services;
        services.settings = &settings;
        services.engine = std::make_unique<testpeers::FakeEngine>(engineLog);
        services.resolver = directory.resolver();
        services.transport = transport;
        // The Rig owns the clock, so the shared pointer gets a deleter that does nothing. The
        // default one would call delete on a member of the Rig.
        services.clock = std::shared_ptr<const Clock>(&clock, [](const Clock*) {});
        services.makeTimer = timers.factory();
        services.dataFolder = dir.path() + "/data/Tolvane";
        services.cacheFolder = cache();
        services.desktop = &desktop;
        services.saveDialog = &dialog;
        services.blocklistFile = QString::fromStdString(blocklistFile);
        services.blocklistURL = blocklistURL;
        // Moved, so the Rig's own pointer is empty afterwards. A second make() would pass no music
        // search unless the test sets a new one first.
        services.musicSearch = std::move(musicSearch);
        model = std::make_unique<AppModel>(persist, offline, std::move(snapshot), std::move(services));
        return *model;
    }

    int topRequests() const {
        int n = 0;
        for (const auto& r : directory.requests(topPath)) n += r.params.count("name") ? 0 : 1;
        return n;
    }
    // Runs a refresh to its end.
    void refresh() {
        model->refresh();
        // On a timeout the macro records the failure and returns from this helper only, so the
        // calling test goes on to its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!model->refreshing(), 20000);
    }
    // The file helpers return something that is true on failure, like an error code, which is why
    // success is checked with a negation here and in the tests below.
    void writeBlocklist(const std::string& json) { QVERIFY(!files::writeAtomically(blocklistFile, json)); }
};

// The first `count` stations of a JSON array, as the array's text.
std::string firstStations(const std::string& jsonArray, size_t count) {
    nlohmann::json all = nlohmann::json::parse(jsonArray);
    // The count is capped at the array's size so that the start of the erased range cannot pass
    // its end. Asking for 5 of 60 erases indices 5 to 59, while asking for 60 of 40 erases
    // nothing.
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end());
    return all.dump();
}

std::vector<std::string> idsOf(const std::vector<Station>& stations) {
    std::vector<std::string> ids;
    // The order is kept, so comparing two such lists checks the order of the stations as well as
    // which ones are there.
    for (const auto& s : stations) ids.push_back(s.id);
    return ids;
}

bool holds(const Catalog& catalog, const std::string& id) {
    return std::any_of(catalog.stations.begin(), catalog.stations.end(),
                       [&](const Station& s) { return s.id == id; });
}

std::string upper(std::string s) {
    // The cast to unsigned char comes first because toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A removed-stations list naming `id`.
std::string listOf(const std::string& id) {
    return Blocklist{{id}}.encode();
}

// An id found in neither the recorded top list nor the Belgian pool, so a look-up of it comes back
// without a station.
const std::string gone = "00000000-0000-0000-0000-00000000dead";

}  // namespace

class AppModelRefreshTest : public QObject {
    Q_OBJECT

private slots:
    // One test compares a notice that contains a formatted date. Fixing the locale keeps its
    // wording the same on a machine set to another language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aCatalogIsStaleWhenTheSnapshotOrOlderThanAWeek() {
        struct Case {
            const char* name;
            std::chrono::seconds age;
            Catalog::Source source;
            bool offline;
            bool refreshes;
        };
        // The limit is a week, 7 × 86,400 = 604,800 seconds, and the comparison is strict: at
        // 604,800 the catalog is still fresh, at 604,801 it is stale. A snapshot is stale even at
        // age zero, and being offline overrides both reasons.
        const Case cases[] = {
            {"a week old exactly", 604'800s, Catalog::Source::directory, false, false},
            {"a week and a second", 604'801s, Catalog::Source::directory, false, true},
            {"snapshot fetched now", 0s, Catalog::Source::snapshot, false, true},
            {"fetched in the future", -60s, Catalog::Source::directory, false, false},
            {"offline snapshot", 0s, Catalog::Source::snapshot, true, false},
        };
        for (const auto& c : cases) {
            // A new Rig for each case starts with an empty request record, so the count at the end
            // of the loop is that case's alone.
            Rig rig;
            AppModel& m = rig.make(false, c.offline);
            // The fetch time is worked back from the fake clock, so no real time creeps into the
            // age. An age of -60 s puts the fetch one minute into the future.
            m.setCatalog(Catalog({rig.pool[0]}, rig.clock.now() - c.age, c.source));
            m.refreshIfStale();
            QVERIFY2(m.refreshing() == c.refreshes, c.name);
            QTRY_VERIFY_WITH_TIMEOUT(!m.refreshing(), 20000);
            QCoreApplication::processEvents();
            QVERIFY2(rig.topRequests() == (c.refreshes ? 1 : 0), c.name);
        }
    }

    void aRefreshReplacesTheCatalogSavesItAndUpdatesTheLibrary() {
        Rig rig;
        RemoteList remote;
        // The shipped list names a top station in capitals, the remote one another.
        rig.writeBlocklist(listOf(upper(rig.top[5].id)));
        remote.body = listOf(rig.top[9].id);
        // Has to come before make(), which copies the address into the services. Setting it later
        // would not reach the model.
        rig.blocklistURL = remote.url();
        AppModel& m = rig.make(true);
        const Station kept = rig.pool[3];
        m.editLibrary([&](Library& library) {
            library.addFavorite(kept, std::nullopt, rig.clock.now());
            library.addFavorite(testpeers::station(gone, "Gone"), std::nullopt, rig.clock.now());
            library.recordRecent(testpeers::station(gone, "Gone"), rig.clock.now());
            library.recordRecent(rig.top[0], rig.clock.now());
        });
        // Created after the library has been edited, so the count checked further down contains
        // only what the refresh itself changed.
        QSignalSpy libraryChanges(&m, &AppModel::libraryChanged);
        const int64_t recomputes = m.recomputeCount();

        rig.refresh();

        QCOMPARE(m.catalog().source, Catalog::Source::directory);
        QCOMPARE(m.catalog().fetched, rig.clock.now());
        QVERIFY(holds(m.catalog(), rig.top[0].id));
        QVERIFY(holds(m.catalog(), kept.id));  // a favourite beyond the top list stays in
        QVERIFY(!holds(m.catalog(), rig.top[5].id));
        QVERIFY(!holds(m.catalog(), rig.top[9].id));
        // Each of the two lists takes one station out, and the favourite found by the look-up adds
        // one. A top list of 100 would end at 99. The favourite that is gone adds nothing.
        QCOMPARE(m.catalog().stations.size(), rig.top.size() - 2 + 1);
        // The index has one entry per id, so equal sizes mean that no station is in the catalog
        // twice.
        QCOMPARE(m.byID().size(), m.catalog().stations.size());
        QVERIFY(m.recomputeCount() > recomputes);
        // Both ids sent to the look-up, once each.
        const auto lookups = rig.directory.requests("/json/stations/byuuid");
        QCOMPARE(lookups.size(), size_t(1));
        // The gone station is both a favourite and a recent play, yet its id appears once. The
        // other recent play, already part of the top list, is not asked for.
        QCOMPARE(lookups[0].params.find("uuids")->second, kept.id + "," + gone);

        QCOMPARE(CatalogStore(rig.cacheFile(), std::nullopt).load(), std::optional<Catalog>(m.catalog()));
        // One library assignment: the station gone from the directory is marked and its plays
        // dropped; the favourite stays.
        QCOMPARE(libraryChanges.count(), 1);
        QVERIFY(m.library().removed.contains(gone));
        QCOMPARE(m.library().favorites.size(), size_t(2));
        QCOMPARE(m.library().recents.size(), size_t(1));
        QCOMPARE(m.library().recents[0].station.id, rig.top[0].id);

        // The remote list was asked as the directory client, with its bounds.
        QCOMPARE(remote.requests(), 1);
        QCOMPARE(remote.userAgents[0], RadioBrowserClient::defaultUserAgent());
        const auto asked = rig.transport->others();
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].method, std::string("GET"));
        QCOMPARE(asked[0].idleTimeout, std::chrono::milliseconds(15s));
        QCOMPARE(asked[0].maxBodyBytes, AppModel::blocklistSizeLimit);
        QVERIFY(!m.notice());
    }

    void onlyARemoteListAnswering200AddsIds() {
        struct Case {
            const char* name;
            int status;
            bool reachable;
            bool https;
            bool blocksRemoteID;
        };
        const Case cases[] = {
            {"200", 200, true, true, true},
            {"304", 304, true, true, false},
            {"500", 500, true, true, false},
            {"transport error", 200, false, true, false},
            {"plain http address", 200, true, false, false},
        };
        for (const auto& c : cases) {
            Rig rig;
            RemoteList remote;
            remote.status = c.status;
            remote.body = listOf(upper(rig.top[2].id));
            rig.writeBlocklist(listOf(rig.top[4].id));
            // The unreachable case points to port 1 on the loopback address, where no server is
            // started, so the request ends in a transport error instead of a status.
            rig.blocklistURL = c.reachable ? remote.url() : "https://127.0.0.1:1/blocklist.json";
            // Replaces the five characters "https" with "http" and leaves the rest of the address
            // alone. The model is expected to send nothing at all to such an address, which the
            // request count confirms.
            if (!c.https) rig.blocklistURL.replace(0, 5, "http");
            AppModel& m = rig.make(false);
            rig.refresh();
            // The refresh succeeds in all five cases: a remote list that can't be used costs only
            // its own ids, not the new catalog.
            QVERIFY2(m.catalog().source == Catalog::Source::directory, c.name);
            QVERIFY2(holds(m.catalog(), rig.top[2].id) == !c.blocksRemoteID, c.name);
            QVERIFY2(!holds(m.catalog(), rig.top[4].id), c.name);  // the shipped list applies always
            QVERIFY2(remote.requests() == (c.reachable && c.https ? 1 : 0), c.name);
        }
    }

    void aSecondRefreshWhileOneRunsAsksNothing() {
        Rig rig;
        AppModel& m = rig.make(false);
        QSignalSpy flag(&m, &AppModel::refreshingChanged);
        m.refresh();
        bool secondDone = false;
        m.refresh([&] { secondDone = true; });
        QVERIFY(secondDone);  // returned at once
        QTRY_VERIFY_WITH_TIMEOUT(!m.refreshing(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(rig.topRequests(), 1);
        // One signal for the flag going up and one for it coming down. The second call returned
        // early without touching the flag.
        QCOMPARE(flag.count(), 2);
    }

    void aFailedRefreshKeepsEverythingAndSaysWhichListIsShown() {
        struct Case {
            const char* name;
            Catalog::Source source;
            const char* notice;
        };
        const Case cases[] = {
            {"directory catalog", Catalog::Source::directory,
             "Couldn’t reach the station directory. Showing the saved list (Mar 1, 2026)."},
            {"snapshot", Catalog::Source::snapshot,
             "Couldn’t reach the station directory. Showing the saved list (the list that came with "
             "Tolvane)."},
        };
        for (const auto& c : cases) {
            Rig rig;
            // The path is ignored, so both the top list and the look-ups get 503 and no part of
            // the refresh can succeed.
            rig.directory.script([](const LoopbackDirectory::Seen&, int) {
                return std::optional<LoopbackDirectory::Answer>(LoopbackDirectory::Answer{503, ""});
            });
            AppModel& m = rig.make(false);
            // Noon UTC falls on the same calendar day in time zones from UTC-12 to just short of
            // UTC+12, which keeps the expected date steady on most machines.
            const Catalog before({rig.pool[0], rig.pool[1]}, *ISODate::parse("2026-03-01T12:00:00Z"),
                                 c.source);
            m.setCatalog(before);
            rig.refresh();
            QVERIFY2(m.catalog() == before, c.name);
            QCOMPARE(m.notice(), std::optional<std::string>(c.notice));
        }
    }

    void aRefreshFailingAtTheLookUpLeavesCatalogCacheAndLibraryUntouched() {
        Rig rig;
        const Catalog cached({rig.pool[0], rig.pool[1]}, rig.clock.now() - 30 * 24h,
                             Catalog::Source::directory);
        // Written before make() so that the model loads it as its starting catalog. The test later
        // compares both the catalog in memory and the file's bytes with this state.
        QVERIFY(!CatalogStore(rig.cacheFile(), std::nullopt).save(cached));
        std::string cacheBefore;
        QVERIFY(!files::readFile(rig.cacheFile(), cacheBefore));
        rig.directory.answer("/json/stations/byuuid", {503, ""});
        AppModel& m = rig.make(true);
        // The favourite gives the refresh an id to look up, so that it gets past the top list and
        // runs into the failing request.
        m.editLibrary([&](Library& library) {
            library.addFavorite(testpeers::station(gone, "Gone"), std::nullopt, rig.clock.now());
            library.recordRecent(testpeers::station(gone, "Gone"), rig.clock.now());
        });
        const Library libraryBefore = m.library();
        QSignalSpy catalogChanges(&m, &AppModel::catalogChanged);

        rig.refresh();

        QCOMPARE(rig.topRequests(), 1);  // the top list did arrive
        QVERIFY(!rig.directory.requests("/json/stations/byuuid").empty());
        QCOMPARE(m.catalog(), cached);
        QCOMPARE(catalogChanges.count(), 0);
        QCOMPARE(m.library(), libraryBefore);
        std::string cacheAfter;
        QVERIFY(!files::readFile(rig.cacheFile(), cacheAfter));
        QCOMPARE(cacheAfter, cacheBefore);
        // Only the beginning is compared, since the text in brackets depends on the fake clock's
        // date less 30 days.
        QVERIFY(m.notice()->starts_with("Couldn’t reach the station directory. Showing the saved list ("));
    }

    void aDirectorySearchShowsTheHitsOfTheTrimmedTextWithoutRemovedStations() {
        Rig rig;
        rig.searchBody = firstStations(readTestData("stations_search_countrycode_be.json"), 60);
        AppModel& m = rig.make(false);
        m.editLibrary([&](Library& library) { library.removed.insert(rig.pool[1].id); });
        m.editFilter([](StationFilter& f) { f.text = " \tradio  "; });
        const int64_t recomputes = m.recomputeCount();
        m.searchDirectory();
        QVERIFY(m.directorySearching());
        m.searchDirectory();  // ignored while one runs
        QTRY_VERIFY_WITH_TIMEOUT(!m.directorySearching(), 20000);

        const auto searches = rig.directory.requests(topPath);
        QCOMPARE(searches.size(), size_t(1));
        QCOMPARE(searches[0].params.find("name")->second, std::string("radio"));
        QCOMPARE(searches[0].params.find("limit")->second, std::string("100"));
        std::vector<Station> expected(rig.pool.begin(), rig.pool.begin() + 60);
        // The search returns 60 stations and the one marked as removed is taken out, leaving 59 in
        // the directory's order.
        std::erase_if(expected, [&](const Station& s) { return s.id == rig.pool[1].id; });
        QCOMPARE(idsOf(m.directoryHits()), idsOf(expected));
        QCOMPARE(m.directoryQuery(), std::optional<std::string>("radio"));
        // The hits and the query they belong to arrive in a single recompute, and starting the
        // search causes none.
        QCOMPARE(m.recomputeCount(), recomputes + 1);
        QVERIFY(!m.notice());
    }

    void aSearchThatCannotOrNeedNotBeUsedChangesNoHits() {
        struct Case {
            const char* name;
            std::string text;
            int status;
            std::string typedMeanwhile;  // empty: nothing typed
            bool asks;
            std::optional<std::string> notice;
        };
        const Case cases[] = {
            {"spaces only", " \t ", 200, "", false, std::nullopt},
            {"text changed before the answer", "radio", 200, "radio 1", true, std::nullopt},
            {"directory fails", "radio", 503, "", true,
             "Couldn’t reach the station directory. Try again in a moment."},
        };
        for (const auto& c : cases) {
            Rig rig;
            rig.searchBody = firstStations(readTestData("stations_search_countrycode_be.json"), 60);
            rig.searchStatus = c.status;
            AppModel& m = rig.make(false);
            m.editFilter([&](StationFilter& f) { f.text = c.text; });
            m.searchDirectory();
            // The event loop has not run since the search began, so the text changes before the
            // answer can be handled. The request still goes out for "radio", but its hits no
            // longer match the filter and are dropped without a notice.
            if (!c.typedMeanwhile.empty()) m.editFilter([&](StationFilter& f) { f.text = c.typedMeanwhile; });
            QTRY_VERIFY_WITH_TIMEOUT(!m.directorySearching(), 20000);
            QCoreApplication::processEvents();
            QVERIFY2(rig.directory.requests(topPath).size() == (c.asks ? 1u : 0u), c.name);
            QVERIFY2(m.directoryHits().empty() && !m.directoryQuery(), c.name);
            QVERIFY2(m.notice() == c.notice, c.name);
        }
    }

    // A refresh held at its top list for as long as the test likes: a search, a vote and a click
    // report go out and are answered meanwhile.
    void searchesVotesAndClicksDoNotWaitForARefresh() {
        std::mutex mutex;
        // The _any variant is needed because only it has a wait that also takes a stop token.
        std::condition_variable_any changed;
        bool topAsked = false;
        bool released = false;
        const auto release = [&] {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        };
        Rig rig;
        rig.searchBody = firstStations(readTestData("stations_search_countrycode_be.json"), 5);
        rig.directory.answer("/json/vote/" + rig.pool[0].id, {200, R"({"ok":true,"message":"voted"})"});
        rig.transport->beforeDirectory = [&](const HTTPRequest& request, std::stop_token stop) {
            // Only the plain top list is held. The search uses the same path, so without the check
            // for a name it would be blocked as well.
            if (request.url.find(topPath) == std::string::npos ||
                request.url.find("name=") != std::string::npos)
                return;
            std::unique_lock lock(mutex);
            topAsked = true;
            changed.notify_all();
            // Ends on release or on a stop request, whichever comes first, so a model that shuts
            // down is not stuck behind a held worker.
            changed.wait(lock, stop, [&] { return released; });
        };
        // Declared after the Rig, so it runs before the Rig is destroyed, also when a failed check
        // leaves the test early. The worker is then free before the model is torn down. Releasing
        // a second time does no harm.
        const auto releaseAtTheEnd = qScopeGuard(release);
        AppModel& m = rig.make(false);
        m.refresh();
        const auto topHeld = [&] {
            std::lock_guard lock(mutex);
            return topAsked;
        };
        // The remaining steps prove something only once the refresh is really being held, so the
        // test waits until the worker has reached the hook.
        QTRY_VERIFY_WITH_TIMEOUT(topHeld(), 20000);

        m.editFilter([](StationFilter& f) { f.text = "radio"; });
        m.searchDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(!m.directorySearching(), 20000);
        QCOMPARE(m.directoryHits().size(), size_t(5));
        m.vote(rig.pool[0]);
        QTRY_COMPARE_WITH_TIMEOUT(m.notice(),
                                  std::optional<std::string>("Thanks! Your vote for " + rig.pool[0].name +
                                                             " counts toward its ranking in the directory."),
                                  20000);
        m.play(testpeers::station("played", "Played"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.directory.requests("/json/url/played").size(), size_t(1), 20000);
        QVERIFY(m.refreshing());
        QCOMPARE(rig.topRequests(), 0);  // the top list is still held

        release();
        QTRY_VERIFY_WITH_TIMEOUT(!m.refreshing(), 20000);
        QCOMPARE(m.catalog().source, Catalog::Source::directory);
    }

    void anOfflineModelNeitherRefreshesNorSearches() {
        Rig rig;
        AppModel& m = rig.make(false, true, TOLVANE_TEST_DATA_DIR "/stations_search_countrycode_be.json");
        // With a text in the filter the search has something to ask for, so being offline is the
        // only reason left for it not to start.
        m.editFilter([](StationFilter& f) { f.text = "radio"; });
        m.refresh();
        m.searchDirectory();
        QVERIFY(!m.refreshing() && !m.directorySearching());
        // Gives a request sent by mistake 50 ms to reach the directory. Checking at once could
        // pass before it arrived.
        QTest::qWait(50);
        QVERIFY(rig.directory.requests().empty());
    }

    void anExportWritesTheHistoryReadAfterTheDialogCloses() {
        Rig rig;
        AppModel& m = rig.make(false);
        const auto play = [&](const char* title) {
            m.editLibrary([&](Library& library) {
                library.recordSong(Song("Artist", title), rig.pool[0], rig.clock.now());
            });
        };
        play("Before");
        const QString path = rig.dir.path() + "/export.csv";
        // The old file is far longer than the export. If its contents were overwritten in place
        // without being cut, the leftover tail would show in the comparison below.
        QVERIFY(!files::writeAtomically(path.toStdString(), std::string(100'000, 'x')));
        rig.dialog.answer = path;
        // Adds a song while the dialog is open, so an export that read the history beforehand
        // would miss it. Its title has a comma, quotes and a non-ASCII letter, which CSV quoting
        // and UTF-8 output have to carry.
        rig.dialog.whileOpen = [&] { play("While open, with a \"quote\", and an é"); };

        m.exportHistory();

        QCOMPARE(rig.dialog.shown.size(), size_t(1));
        const auto& options = rig.dialog.shown[0];
        QCOMPARE(options.proposedName, QString("Tolvane Song History.csv"));
        QCOMPARE(options.defaultSuffix, QString("csv"));
        QVERIFY(options.nameFilter.contains("*.csv"));
        QVERIFY(options.canCreateFolders);
        std::string written;
        QVERIFY(!files::readFile(path.toStdString(), written));
        QCOMPARE(m.library().history.size(), size_t(2));
        QCOMPARE(written, HistoryExport::csv(m.library().history));
        // These three bytes are the UTF-8 byte order mark, which the export is expected to leave
        // out.
        QVERIFY(!written.starts_with("\xEF\xBB\xBF"));
        QVERIFY(!m.notice());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files),
                 QStringList{"export.csv"});  // no temporary left
    }

    void aCancelledExportWritesNothing() {
        Rig rig;
        AppModel& m = rig.make(false);
        m.editLibrary(
            [&](Library& library) { library.recordSong(Song("A", "B"), rig.pool[0], rig.clock.now()); });
        rig.dialog.answer = std::nullopt;
        m.exportHistory();
        QCOMPARE(rig.dialog.shown.size(), size_t(1));
        // The folder can be expected to be completely empty because the model was made without
        // persistence and no blocklist file was written.
        QVERIFY(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!m.notice());
    }

    void anExportThatCannotBeWrittenSaysWhy() {
        Rig rig;
        AppModel& m = rig.make(false);
        const QString blocker = rig.dir.path() + "/a-file";
        QVERIFY(!files::writeAtomically(blocker.toStdString(), "keep"));
        // A folder nobody may write into (root included), and a "folder" that is a file.
        for (const QString& path :
             {QStringLiteral("/proc/Tolvane Song History.csv"), blocker + "/export.csv"}) {
            rig.dialog.answer = path;
            // Cleared before each attempt so that the second path cannot pass on the message left
            // by the first.
            m.setNotice(std::nullopt);
            m.exportHistory();
            // The length check requires a reason after the fixed prefix, since the prefix alone
            // would satisfy starts_with.
            QVERIFY2(m.notice() && m.notice()->starts_with("Couldn’t save the file: ") &&
                         m.notice()->size() > std::string("Couldn’t save the file: ").size(),
                     qPrintable(path));
        }
        std::string kept;
        QVERIFY(!files::readFile(blocker.toStdString(), kept));
        QCOMPARE(kept, std::string("keep"));
    }

    void windowRequestsBringTheProgramForwardAndRaiseTheirCounter() {
        Rig rig;
        AppModel& m = rig.make(false);
        QSignalSpy bigMode(&m, &AppModel::bigModeRequestChanged);
        m.openBigMode();
        m.openBigMode();
        // A counter rather than a flag, so asking again for a window that was already requested
        // still counts as a change and sends a second signal.
        QCOMPARE(m.bigModeRequest(), qint64(2));
        QCOMPARE(bigMode.count(), 2);
        QCOMPARE(rig.desktop.activations, 2);

        QSignalSpy settings(&m, &AppModel::settingsRequestChanged);
        m.openSettings("themes");
        QCOMPARE(m.settingsRequest(), qint64(1));
        QCOMPARE(settings.count(), 1);
        // The tab travels through the settings, not as part of the signal. std::get throws if the
        // stored value is not a string.
        QCOMPARE(std::get<std::string>(*rig.settings.value("settingsTab")), std::string("themes"));
        QCOMPARE(rig.desktop.activations, 3);
    }

    void aSongOpensItsCatalogPageOnlyWhenMatchingIsOnAndOnline_data() {
        QTest::addColumn<bool>("matching");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("found");  // empty: the search finds nothing
        QTest::addColumn<int>("searches");
        QTest::addColumn<bool>("opensFound");
        const QString page = QStringLiteral("https://music.apple.com/us/song/1");
        // Qt Test runs the test function once for each row. The two rows that search differ only
        // in whether a page is found, and the other two have a page ready that must not be asked
        // for.
        QTest::newRow("matching, online, found") << true << false << page << 1 << true;
        QTest::newRow("matching, online, nothing") << true << false << QString() << 1 << false;
        QTest::newRow("matching off") << false << false << page << 0 << false;
        QTest::newRow("offline") << true << true << page << 0 << false;
    }

    void aSongOpensItsCatalogPageOnlyWhenMatchingIsOnAndOnline() {
        QFETCH(bool, matching);
        QFETCH(bool, offline);
        QFETCH(QString, found);
        QFETCH(int, searches);
        QFETCH(bool, opensFound);
        Rig rig;
        int searched = 0;
        rig.musicSearch = std::make_unique<FakeMusicSearch>(
            found.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(found)), searched);
        AppModel& m = rig.make(false, offline);
        m.setAppleMusicMatching(matching);
        const Song song(std::string("AC/DC"), "Back in Black");
        m.openInAppleMusic(song);
        QCOMPARE(searched, searches);
        QCOMPARE(rig.desktop.opened.size(), size_t(1));
        // Exactly one address is opened in every row: the found page, or the search address for
        // the song when there was no search or no result.
        QCOMPARE(rig.desktop.opened.front(), opensFound ? QUrl(found) : appleMusicSearchURL(song));
    }
};

QTEST_MAIN(AppModelRefreshTest)
#include "AppModelRefresh_test.moc"
