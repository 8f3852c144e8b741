/*
 * Runs its own executable a second time as a helper that starts an update probe, an app list
 * refresh and an update download against a loopback server which holds all three requests open.
 * Once the server has counted at least one of each, the test writes "quit" to the helper's input.
 * The helper must then end within a second, normally, with exit code 0 and no file left in the
 * update folder. main() chooses the role from the arguments.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "LoopbackServer.h"
#include "app/App.h"
#include "app/views/shell/Updater.h"
#include "applist/MoreAppsList.h"
#include "tests/updatebanner/RecordingDriver.h"
#include "update/SoftwareUpdater.h"

using namespace tolvane;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;

namespace {

constexpr const char* helperFlag = "--hold-outside-work";

class FeedController : public UpdateController {
public:
    explicit FeedController(QUrl feed) : feed_(std::move(feed)) {}
    std::optional<QUrl> feedURL() const override { return feed_; }
    void checkForUpdates() override {}

private:
    QUrl feed_;
};

class SilentAlerts : public AlertPresenter {
public:
    void showInfoAlert(const QString&, const QString&) override {}
};

// The program's outside work, each kind started against the test's server: the update probe of
// "Check for Updates…", the app list's refresh and an update's download. Once they are under way
// the helper quits as the program does when it reads "quit" on its input, and ends the process
// as the program's main() does.
int holdOutsideWork(int argc, char** argv) {
    QApplication application(argc, argv);
    // As in the program's main(), what started the work goes before the process ends: the
    // updaters stop their transfers and join them.
    const int exitCode = [&] {
        // The arguments come in the order in which the test passes them: the server's base
        // address, the certificate authority's file, then the temporary folder.
        const QString base = QString::fromLocal8Bit(argv[2]);
        const QString folder = QString::fromLocal8Bit(argv[4]);
        auto transport = std::make_shared<CurlTransport>(CurlTransport::Options{argv[3]});

        SilentAlerts alerts;
        Updater probe(std::make_unique<FeedController>(QUrl(base + "/probe.xml")), alerts,
                      {QStringLiteral("Tolvane"), {}, QStringLiteral("1.0")}, transport);
        probe.checkNow();

        using namespace tolvane::moreapps;
        MoreAppsLoader loader{{{QUrl(base + "/more-apps.json"), 200}},
                              folder + "/more-apps",
                              [] { return std::optional<QByteArray>(); },
                              [] { return MoreAppsLoader::Clock::now(); },
                              MoreAppsLoader::transportOver(transport)};
        auto list = MoreAppsList::create(
            MoreAppsConfig(QStringLiteral("tolvane"), std::nullopt, true, std::nullopt, true), loader, false);
        list->refresh();

        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        // Only the public half is used further. The feed's signature is 64 filler bytes, which
        // does not matter here because the image it would cover is never delivered.
        crypto_sign_keypair(publicKey, secretKey);
        testsupport::RecordingDriver driver;
        update::UpdaterHost host;
        host.feedAddress = base + "/feed.xml";
        host.publicKey = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64();
        host.runningBuild = QStringLiteral("1.0");
        host.imagePath = folder + "/Tolvane.AppImage";
        host.transport = transport;
        host.downloadFolder = folder + "/updates";
        // Declared after the driver it is given, so it is destroyed first, while the driver still
        // exists.
        update::SoftwareUpdater updater(host, driver);
        // A true result ends the helper with code 3 before it asks for the feed, so no download is
        // requested and the test's wait runs out.
        if (updater.start()) return 3;
        updater.checkForUpdates();
        // Polls every 10 ms until the driver holds a reply to call, then chooses Install, which
        // leads to the download. The timer stops before the call so that the choice is made once.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!driver.reply) return;
            answer.stop();
            driver.reply(update::UserUpdateChoice::Install);
        });
        answer.start(10);

        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [] {
            char line[16] = {};
            // End of input or a read error quits as well, so the helper does not outlive a test
            // that died. Reading one byte less than the zeroed buffer keeps the text terminated.
            if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0 || std::strncmp(line, "quit", 4) == 0)
                QCoreApplication::quit();
        });
        return QApplication::exec();
    }();
    endProcess(exitCode);
}

}  // namespace

class ProcessEndTest : public QObject {
    Q_OBJECT

private slots:
    void quittingDoesNotWaitForOutsideWork() {
        QVERIFY(sodium_init() >= 0);
        QTemporaryDir folder;
        QFile image(folder.filePath("Tolvane.AppImage"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("#!/bin/sh\n");
        image.close();

        LoopbackServer server;
        // Atomic because the server's handlers count on its own threads while the test's thread
        // polls the values.
        std::atomic<int> probes = 0, lists = 0, downloads = 0;
        // Every request the program makes is taken and never answered.
        server.routes().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
            // Each branch counts before it stalls, since the handler is held from then on and the
            // test has to see the request while it is still open.
            if (req.method == "HEAD" && req.path == "/probe.xml") {
                ++probes;
                server.stall();
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.path == "/more-apps.json") {
                ++lists;
                server.stall();
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.path == "/image") {
                ++downloads;
                server.stall();
                return httplib::Server::HandlerResponse::Handled;
            }
            // The feed request passes through here to its route below and is answered, as the
            // helper needs the feed to learn where the image is.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Offers build 2.0 to a helper that runs 1.0, so there is an update to install, and points
        // its download at the held image path.
        server.routes().Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                "xmlns:tu=\"https://tolvane.org/xmlns/update-feed/1\"><channel><item>"
                "<tu:build>2.0</tu:build><enclosure url=\"" +
                    server.url("/image") + "\" length=\"1000\" tu:signature=\"" +
                    QByteArray(64, 's').toBase64().toStdString() + "\"/></item></channel></rss>",
                "application/rss+xml");
        });
        server.start();

        QProcess helper;
        // A failed check returns from the test function at once; this guard then still ends the
        // helper. It is declared after the process object, so it runs before that is destroyed.
        const auto stopHelper = qScopeGuard([&] {
            if (helper.state() == QProcess::NotRunning) return;
            helper.kill();
            helper.waitForFinished();
        });
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        // With the program's own name these four arguments make the argc of 5 that main() looks
        // for.
        helper.start(QCoreApplication::applicationFilePath(),
                     {helperFlag, QString::fromStdString(server.url("")),
                      QString::fromStdString(TestCertificateAuthority::shared().caFile()), folder.path()});
        QVERIFY(helper.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(
            probes > 0 && lists > 0 && downloads > 0,
            qPrintable(QStringLiteral("requests held: probe %1, app list %2, download %3; helper %4")
                           .arg(probes.load())
                           .arg(lists.load())
                           .arg(downloads.load())
                           .arg(helper.state())),
            20000);
        // The helper must still be running here, or the end measured below would not be the work
        // of "quit".
        QCOMPARE(helper.state(), QProcess::Running);

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        helper.write("quit\n");
        // No event loop runs after write(), so the buffered line goes out while this call waits.
        // The limit for the whole shutdown is its 1000 ms.
        const bool ended = helper.waitForFinished(1000);
        const qint64 took = sinceQuit.elapsed();
        QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after Quit").arg(took)));
        // A crash is told apart from an ordinary exit first, as the exit code means nothing after
        // a crash.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        // The download the quit cut short is not left in the cache folder.
        QCOMPARE(QDir(folder.filePath("updates")).entryList(QDir::Files | QDir::Hidden), QStringList());
        server.stop();
    }
};

int main(int argc, char** argv) {
    // Decided before the QApplication below is built: the helper builds its own, and a process may
    // have only one.
    if (argc == 5 && std::strcmp(argv[1], helperFlag) == 0) return holdOutsideWork(argc, argv);
    QApplication application(argc, argv);
    ProcessEndTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "ProcessEnd_test.moc"
