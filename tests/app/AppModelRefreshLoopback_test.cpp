// A refresh of the real model, with its own timers and clock, against the loopback HTTPS directory
// answering the real 10,000-station top list.
#include <QTemporaryDir>
#include <QtTest>

#include "LoopbackDirectory.h"
#include "app/AppModel.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"
#include "kit/station/StationJSON.h"
#include "support/CountingSettings.h"
#include "support/FakeEngine.h"
#include "support/Stations.h"

using namespace tolvane;
using tolvane::testing::LoopbackDirectory;
using tolvane::testing::readTestData;

namespace {

// Asks for gzip as the directory's servers send it: the test server would otherwise pick brotli,
// which takes it longer to compress ten megabytes than the client waits for a first byte.
class GzipTransport : public HTTPTransport {
public:
    explicit GzipTransport(std::shared_ptr<HTTPTransport> next) : next_(std::move(next)) {}
    HTTPResponse data(const HTTPRequest& request, std::stop_token stop) override {
        // The request arrives as const, so the header goes onto a copy and the caller's own
        // request stays as it was. Headers already present are kept, because the new one is
        // appended.
        HTTPRequest gzip = request;
        gzip.headers.emplace_back("Accept-Encoding", "gzip");
        return next_->data(gzip, stop);
    }

private:
    std::shared_ptr<HTTPTransport> next_;
};

}  // namespace

class AppModelRefreshLoopbackTest : public QObject {
    Q_OBJECT

private slots:
    void aRefreshBringsTheDirectorysStationsIntoCatalogCacheAndLibrary() {
        QTemporaryDir dir;
        const QString data = dir.path() + "/data/Tolvane";
        const QString cache = dir.path() + "/cache/Tolvane";
        const std::string snapshotPath = TOLVANE_RESOURCE_SOURCE_DIR "/stations.json";

        LoopbackDirectory directory;
        std::string top;
        {
            QFile file(QString::fromStdString(snapshotPath));
            QVERIFY(file.open(QIODevice::ReadOnly));
            top = file.readAll().toStdString();
        }
        const std::vector<Station> topStations = decodeStations(top);
        // The bound is only a floor, so the bundled list can change a little in size. The exact
        // count checked after the refresh is derived from topStations, not from a fixed number.
        QVERIFY(topStations.size() >= 9'000);
        directory.answer("/json/stations/search", {200, top});
        directory.addStations(readTestData("stations_search_countrycode_be.json"));
        // This station comes from the pool that the directory can look up, while the next one is
        // in no list given to the directory. The refresh should therefore find the first and
        // report the second as removed.
        const Station kept = decodeStations(readTestData("stations_search_countrycode_be.json")).at(0);
        const Station gone = testpeers::station("00000000-0000-0000-0000-00000000dead", "Gone FM");

        const Date then = tolvane::now() - std::chrono::hours(24 * 30);
        Library library;
        library.addFavorite(kept, std::nullopt, then);
        library.addFavorite(gone, std::nullopt, then);
        library.recordRecent(gone, then);
        library.recordRecent(topStations[0], then);
        // Saved before the model is built, so the model starts with two favourites and two recent
        // plays read from disk. The size checks after its construction confirm that this file was
        // picked up.
        LibraryStore((data + "/library.json").toStdString()).save(library);

        testpeers::CountingSettings settings;
        testpeers::FakeEngine::Log engineLog;
        AppModel::Services services;
        services.settings = &settings;
        services.engine = std::make_unique<testpeers::FakeEngine>(engineLog);
        services.resolver = directory.resolver();
        services.transport = std::make_shared<GzipTransport>(directory.transport());
        services.dataFolder = data;
        services.cacheFolder = cache;
        services.blocklistFile = TOLVANE_RESOURCE_SOURCE_DIR "/blocklist.json";
        services.blocklistURL = "";
        // The model gets plain pointers and references to the settings and the engine log. Both
        // are declared before it and so are destroyed after it.
        AppModel model(true, false, snapshotPath, std::move(services));
        QCOMPARE(model.catalog().source, Catalog::Source::snapshot);
        QCOMPARE(model.library().favorites.size(), size_t(2));
        QCOMPARE(model.library().recents.size(), size_t(2));

        model.refreshIfStale();
        // The flag is already up when refreshIfStale() returns. Without this check, the wait below
        // would also pass if no refresh had begun.
        QVERIFY(model.refreshing());
        QTRY_VERIFY_WITH_TIMEOUT(!model.refreshing(), 60000);

        QVERIFY2(!model.notice(), model.notice() ? model.notice()->c_str() : "");
        QCOMPARE(model.catalog().source, Catalog::Source::directory);
        // The look-up of favourites adds one station to the top list, and the next check finds it
        // at the end. A top list of 10,000 would give 10,001.
        QCOMPARE(model.catalog().stations.size(), topStations.size() + 1);
        QCOMPARE(model.catalog().stations.back().id, kept.id);
        // The file keeps the date to the millisecond.
        const std::optional<Catalog> saved =
            CatalogStore((cache + "/catalog.json").toStdString(), std::nullopt).load();
        QVERIFY(saved);
        QVERIFY(saved->stations == model.catalog().stations);
        QCOMPARE(saved->source, Catalog::Source::directory);
        QVERIFY(std::chrono::abs(saved->fetched - model.catalog().fetched) < std::chrono::seconds(1));

        // The favourite that the directory no longer knows is marked as removed but stays a
        // favourite, so that count remains two. Its recent play is dropped, which takes the
        // recents from two to one.
        QVERIFY(model.library().removed.contains(gone.id));
        QCOMPARE(model.library().favorites.size(), size_t(2));
        QCOMPARE(model.library().recents.size(), size_t(1));
        QCOMPARE(model.library().recents[0].station.id, topStations[0].id);
        // And the library file follows a second later.
        QTRY_VERIFY_WITH_TIMEOUT(
            LibraryStore((data + "/library.json").toStdString()).load().removed.contains(gone.id), 5000);

        // Fresh now: showing the window again asks nothing.
        const size_t asked = directory.requests().size();
        model.refreshIfStale();
        QVERIFY(!model.refreshing());
        // The count is compared with the one taken just before, not with zero, because the first
        // refresh has already left its requests in the directory's record.
        QCOMPARE(directory.requests().size(), asked);
    }
};

QTEST_MAIN(AppModelRefreshLoopbackTest)
#include "AppModelRefreshLoopback_test.moc"
