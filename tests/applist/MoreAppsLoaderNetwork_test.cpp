/*
 * Checks what a faked transport cannot show: real headers, a real redirect and a real time-out.
 * Each test sets up its routes, starts its own server and then refreshes through loaderFor(),
 * which joins a loader to the curl transport, the temporary folder and the clock in now_. Request
 * handlers run on the server's threads, so whatever they share with the test is atomic or guarded
 * by a mutex.
 */
#include <QElapsedTimer>
#include <QTest>

#include <atomic>

#include "LoaderFixtures.h"
#include "LoopbackServer.h"

using namespace tolvane::moreapps;
using namespace applisttest;
using namespace std::chrono_literals;
using tolvane::CurlTransport;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;
using Clock = MoreAppsLoader::Clock;

// The loader over the real libcurl transport against a loopback HTTPS server.
class MoreAppsLoaderNetworkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder_;
    // The loader reads this through a lambda each time it asks for the time, so moving it forward
    // makes a new check due without sleeping.
    Clock::time_point now_;

    // Needs a started server, as the tests arrange, because the address is taken from it here.
    // There is one feed address only, so a refused answer cannot be covered up by a second one.
    // The clock lambda holds this object, so the loader must not outlive it.
    MoreAppsLoader loaderFor(const LoopbackServer& server,
                             const std::string& path = "/mac/more-apps-2.json") {
        // The test authority's certificate file is handed to curl so that its certificate check
        // can accept the loopback server.
        auto curl = std::make_shared<CurlTransport>(
            CurlTransport::Options{TestCertificateAuthority::shared().caFile()});
        return {{{QUrl(QString::fromStdString(server.url(path))), 200}},
                folder_->path(),
                [] { return std::optional<QByteArray>(); },
                [this] { return now_; },
                MoreAppsLoader::transportOver(curl)};
    }

private slots:
    void init() {
        // Replacing the pointer deletes the previous folder with its files, so no cache or stamp
        // carries over between tests.
        folder_ = std::make_unique<QTemporaryDir>();
        now_ = Clock::now();
    }

    // The first refresh gets the feed with both validators, the second must send them back and get
    // a 304. The cache file has to hold the same bytes after both.
    void storesTheFeedAndItsValidatorsThenAsksConditionally() {
        const std::string body = feedOf(2).toStdString();
        std::mutex mutex;
        std::vector<httplib::Headers> seen;
        // Declared after body, mutex and seen, and so destroyed before them. The handler refers to
        // all three and must not run once they are gone.
        LoopbackServer server;
        server.routes().Get("/mac/more-apps-2.json",
                            [&](const httplib::Request& req, httplib::Response& res) {
                                std::lock_guard lock(mutex);
                                seen.push_back(req.headers);
                                // The 304 is given only for the exact tag, quotes included, so a
                                // request that lost or changed the tag would get a full answer and
                                // make the second refresh return a feed.
                                if (req.get_header_value("If-None-Match") == "\"abc\"") {
                                    res.status = 304;
                                    return;
                                }
                                res.set_header("ETag", "\"abc\"");
                                res.set_header("Last-Modified", "Tue, 15 Dec 2026 08:00:00 GMT");
                                res.set_content(body, "application/json");
                            });
        server.start();

        const MoreAppsLoader loader = loaderFor(server);
        const auto feed = loader.refresh();
        QVERIFY(feed);
        QCOMPARE(feed->apps.size(), 2);
        QCOMPARE(readFile(folder_->filePath(QStringLiteral("more-apps.json"))),
                 QByteArray::fromStdString(body));
        const auto meta = loader.readMeta();
        QVERIFY(meta);
        QCOMPARE(meta->etag, std::optional<QString>(QStringLiteral("\"abc\"")));
        QCOMPARE(meta->lastModified, std::optional<QString>(QStringLiteral("Tue, 15 Dec 2026 08:00:00 GMT")));

        now_ += 86401s;  // the stamp is kept as seconds in a double, so not to the nanosecond
        QVERIFY(!loader.refresh());
        std::lock_guard lock(mutex);
        // Exactly two: the second refresh was due and really asked. With one request it would have
        // returned nothing as well, but only because the day had not passed.
        QCOMPARE(seen.size(), 2u);
        QCOMPARE(QString::fromStdString(seen[0].find("Accept")->second), QStringLiteral("application/json"));
        QVERIFY(seen[0].find("Cookie") == seen[0].end());
        QCOMPARE(QString::fromStdString(seen[1].find("If-Modified-Since")->second),
                 QStringLiteral("Tue, 15 Dec 2026 08:00:00 GMT"));
        QCOMPARE(readFile(folder_->filePath(QStringLiteral("more-apps.json"))),
                 QByteArray::fromStdString(body));
    }

    void refusesARedirectToAnotherHost() {
        LoopbackServer server;
        // Counted on a server thread and read on the test's thread, hence atomic.
        std::atomic<int> served = 0;
        server.routes().Get("/mac/more-apps-2.json", [&](const httplib::Request&, httplib::Response& res) {
            // The certificate also names localhost, so only the host check can refuse this.
            res.set_redirect("https://localhost:" + std::to_string(server.port()) + "/elsewhere.json", 302);
        });
        const std::string body = feedOf(1).toStdString();
        // Serves a valid feed with status 200, so the refusal cannot be blamed on the body or the
        // status.
        server.routes().Get("/elsewhere.json", [&](const httplib::Request&, httplib::Response& res) {
            ++served;
            res.set_content(body, "application/json");
        });
        server.start();

        QVERIFY(!loaderFor(server).refresh());
        QCOMPARE(served.load(), 1);  // the transport followed it; the loader refused the answer
        QVERIFY(!QFile::exists(folder_->filePath(QStringLiteral("more-apps.json"))));
    }

    // The server accepts the request and then stays silent for 30 seconds, well past the bound
    // below. Without a limit of its own the refresh would last that long and fail the time check.
    void givesUpOnASilentServer() {
        LoopbackServer server;
        server.routes().Get("/mac/more-apps-2.json",
                            [&](const httplib::Request&, httplib::Response&) { server.stall(30s); });
        server.start();

        QElapsedTimer timer;
        // Started after the server, so only the refresh and the making of its loader are timed.
        timer.start();
        QVERIFY(!loaderFor(server).refresh());
        // Five seconds without data, noticed a little late by libcurl, or the ten-second limit.
        QVERIFY2(timer.elapsed() < 12000, qPrintable(QString::number(timer.elapsed())));
        server.stop();
    }
};

// The generated moc code is included after the class because the class has no header of its own.
QTEST_GUILESS_MAIN(MoreAppsLoaderNetworkTest)
#include "MoreAppsLoaderNetwork_test.moc"
