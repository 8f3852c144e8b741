/*
 * Checks what an Updater does between the command to check and its result: a HEAD probe of the
 * feed, then either a call to the controller or an alert. A loopback HTTPS server answers the
 * probe with the status named in the path, while a fake controller and a recording presenter note
 * which way the result went. The server, its counters and the alerts are shared by the test
 * functions and reset by init(). The rest covers the life of the shared updater, the real message
 * box and the relaunch of the program.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include "LoopbackServer.h"
#include "app/views/shell/Updater.h"
#include "platform/instance/SingleInstance.h"
#include "support/CountingSettings.h"
#include "support/Peers.h"
#include "support/RecordingDesktop.h"

using namespace tolvane;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;
using Outcome = Updater::ProbeOutcome;

// QFETCH and addColumn need a metatype for the optional strings of alertTexts; the macro must
// stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Takes the place of the real update machinery: it hands out the feed a test gives it and counts
// the checks that get past the probe.
class FakeController : public UpdateController {
public:
    std::optional<QUrl> feed;
    int checks = 0;
    std::optional<QUrl> feedURL() const override { return feed; }
    void checkForUpdates() override { ++checks; }
};

class WindowRecordingDesktop : public testpeers::RecordingDesktop {
public:
    QWindow* activated = nullptr;
    void activate(QWindow* window) override {
        // The base class keeps the count of activations that the alert test also reads, so it is
        // called first.
        RecordingDesktop::activate(window);
        activated = window;
    }
};

// Returns at once instead of blocking as a message box would. An entry holds the message first,
// then the information text.
class RecordingAlerts : public AlertPresenter {
public:
    QList<QStringList> shown;
    void showInfoAlert(const QString& message, const QString& information) override {
        shown << QStringList{message, information};
    }
};

}  // namespace

class UpdaterTest : public QObject {
    Q_OBJECT

    LoopbackServer server;
    // Atomic because the server handles requests on its own threads while the test thread reads
    // the count and sets the delay.
    std::atomic<int> heads{0};
    std::atomic<int> headDelayMs{0};
    RecordingAlerts alerts;

    // The updater owns the controller. The pointer handed back through controller is for looking
    // at it and is valid only while the updater lives.
    std::unique_ptr<Updater> make(std::optional<QUrl> feed,
                                  Updater::AppInfo info = {QStringLiteral("Tolvane"),
                                                           {},
                                                           QStringLiteral("1.2")},
                                  FakeController** controller = nullptr) {
        auto fake = std::make_unique<FakeController>();
        fake->feed = std::move(feed);
        // Taken before the move below, after which fake is empty.
        if (controller) *controller = fake.get();
        // The transport is given the test authority's certificate file, without which it could not
        // verify the loopback server.
        return std::make_unique<Updater>(std::move(fake), alerts, info,
                                         std::make_shared<CurlTransport>(CurlTransport::Options{
                                             TestCertificateAuthority::shared().caFile()}));
    }

    QUrl at(const std::string& path) { return QUrl(QString::fromStdString(server.url(path))); }

    // Turns the callback into a return value by running the event loop for up to 30 seconds, twice
    // what a silent server takes. On a timeout it answers reachable, which the tests that expect a
    // failure see as a mismatch.
    Outcome probe(Updater& updater, const QUrl& url) {
        std::optional<Outcome> outcome;
        updater.probeFeed(url, [&](Outcome o) { outcome = o; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 30000)) return Outcome::reachable;
        return *outcome;
    }

private slots:
    void initTestCase() {
        // Every HEAD answers with the status its path names: /status/404 …
        server.routes().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // Other methods go on to the server's ordinary routes and are not counted.
            if (req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
            // Counted before the delay and the stall, so a test can tell that a request has
            // arrived while its answer is still held back.
            ++heads;
            if (headDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(headDelayMs.load()));
            if (req.path == "/silent") {
                server.stall();
                return httplib::Server::HandlerResponse::Handled;
            }
            // The status is the text after the last slash: for /status/404 that slash is at index
            // 7, and the rest, 404, becomes the status. Paths other than /silent must end in a
            // number, as stoi throws without one.
            res.status = std::stoi(req.path.substr(req.path.rfind('/') + 1));
            return httplib::Server::HandlerResponse::Handled;
        });
        server.start();
    }

    // Qt Test calls this before each test function and each data row, so a count of one request
    // holds for a single row.
    void init() {
        alerts.shown.clear();
        heads = 0;
        headDelayMs = 0;
    }

    void probeAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        // The outcomes travel as int, which Qt Test can store and print. A server that refuses the
        // HEAD method with 405 or 501 still counts as reachable, whereas 404 and 410 mean that
        // there is nothing newer.
        QTest::newRow("200") << 200 << int(Outcome::reachable);
        QTest::newRow("204") << 204 << int(Outcome::reachable);
        QTest::newRow("405") << 405 << int(Outcome::reachable);
        QTest::newRow("501") << 501 << int(Outcome::reachable);
        QTest::newRow("404") << 404 << int(Outcome::upToDate);
        QTest::newRow("410") << 410 << int(Outcome::upToDate);
        QTest::newRow("500") << 500 << int(Outcome::failed);
        QTest::newRow("403") << 403 << int(Outcome::failed);
    }

    void probeAnswers() {
        QFETCH(int, status);
        QFETCH(int, outcome);
        auto updater = make(std::nullopt);
        QCOMPARE(int(probe(*updater, at("/status/" + std::to_string(status)))), outcome);
        // One HEAD for one probe: an error status such as 500 is not tried again.
        QCOMPARE(heads.load(), 1);
    }

    void probeOfAClosedPortFails() {
        auto updater = make(std::nullopt);
        const QUrl closed(QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(testpeers::unusedPort()));
        QCOMPARE(probe(*updater, closed), Outcome::failed);
        // A file URL fails like a dead server, whether or not the file exists.
        QCOMPARE(probe(*updater, QUrl(QStringLiteral("file:///etc/hostname"))), Outcome::failed);
    }

    void probeOfASilentServerFailsAfterFifteenSeconds() {
        auto updater = make(std::nullopt);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(probe(*updater, at("/silent")), Outcome::failed);
        // The lower bound shows that the probe really waited and did not fail on connecting; the
        // upper one stays below the 30 seconds after which probe() gives up.
        QVERIFY2(clock.elapsed() >= 14000 && clock.elapsed() < 25000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // An updater that goes stops its probe and waits for its thread, which then holds nothing of
    // it; a silent server is not waited out.
    void theUpdaterGoingStopsAndJoinsItsProbe() {
        // Made here and not by make(), because the test keeps its own reference to count the
        // others at the end.
        auto transport = std::make_shared<CurlTransport>(
            CurlTransport::Options{TestCertificateAuthority::shared().caFile()});
        auto controller = std::make_unique<FakeController>();
        controller->feed = at("/silent");
        auto updater = std::make_unique<Updater>(
            std::move(controller), alerts, Updater::AppInfo{QStringLiteral("Tolvane"), {}, {}}, transport);
        updater->checkNow();
        // The request must have reached the server, so that the updater is destroyed in the middle
        // of a probe.
        QTRY_COMPARE(heads.load(), 1);
        QElapsedTimer clock;
        clock.start();
        updater.reset();
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        // One reference is the test's own, so both the updater and its thread have let go of
        // theirs.
        QCOMPARE(transport.use_count(), 1L);
        // Delivers whatever the probe may have queued; an alert from a late callback would show up
        // in the next check.
        QCoreApplication::processEvents();
        QVERIFY(alerts.shown.isEmpty());
    }

    // The shared updater keeps the program's settings and desktop services until the program
    // releases it; an updater made after that has only what was given after.
    void theSharedUpdaterLetsGoOfTheProgramsServices() {
        QTemporaryDir downloads;
        testpeers::CountingSettings first, second;
        Updater::launched(true, {&first, nullptr, downloads.path()});
        QVERIFY(Updater::sharedExists());
        QVERIFY(!first.reads.empty());
        Updater::release();
        QVERIFY(!Updater::sharedExists());
        // Emptied so that a read through the old settings after the second launch would be
        // noticed.
        first.reads.clear();
        Updater::launched(true, {&second, nullptr, downloads.path()});
        QVERIFY(!second.reads.empty());
        QVERIFY(first.reads.empty());
        Updater::release();
        QVERIFY(!Updater::sharedExists());
    }

    void twoChecksDuringAProbeMakeOneRequest() {
        FakeController* controller = nullptr;
        auto updater = make(at("/status/200"), {}, &controller);
        // Keeps the first probe open long enough for the second command to arrive while it is
        // running.
        headDelayMs = 300;
        updater->checkNow();
        QVERIFY(updater->checking());
        updater->checkNow();
        QTRY_COMPARE(controller->checks, 1);
        QVERIFY(!updater->checking());
        QCOMPARE(heads.load(), 1);
        QVERIFY(alerts.shown.isEmpty());
    }

    void withoutAFeedTheUpdaterChecksAtOnce() {
        FakeController* controller = nullptr;
        auto updater = make(std::nullopt, {}, &controller);
        updater->checkNow();
        // Compared without waiting: with no feed to probe, the controller is called within
        // checkNow().
        QCOMPARE(controller->checks, 1);
        QVERIFY(!updater->checking());
        QCOMPARE(heads.load(), 0);
    }

    // The alert may come up to fifteen seconds after the command, while the user works in
    // another program: it brings the program forward with it.
    void theAlertBringsTheProgramForward() {
        WindowRecordingDesktop desktop;
        MessageBoxAlertPresenter presenter(&desktop);
        QWindow* alertWindow = nullptr;
        QElapsedTimer waited;
        waited.start();
        // showInfoAlert() returns once the box is closed, so the box is closed from a timer that
        // runs inside its event loop.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Waits for the activation before closing the box. After ten seconds it closes the box
            // anyway, so that a missing activation ends in a failed comparison and not in a hang.
            if (!box || (desktop.activations == 0 && waited.elapsed() < 10000)) return;
            alertWindow = box->windowHandle();
            box->accept();
        });
        closer.start(10);
        presenter.showInfoAlert(QStringLiteral("You’re up to date"),
                                QStringLiteral("Tolvane 1.2 is the newest version."));
        QVERIFY(alertWindow);
        QCOMPARE(desktop.activations, 1);
        QCOMPARE(desktop.activated, alertWindow);
    }

    // The program an update starts learns that it follows this one.
    void aRelaunchTellsTheNewProcessItIsTheSuccessor() {
        QTemporaryDir dir;
        const QString seen = dir.filePath("seen");
        // The shell takes the first argument after the script as $0, so the script writes the
        // value of the successor variable to the file seen.
        QVERIFY(Updater::relaunch(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("printf %s \"$%1\" > \"$0\"")
                                       .arg(QLatin1String(SingleInstance::successorVariable)),
                                   seen}));
        // The shell creates the file before printf fills it, so the size is what to wait for. A
        // new QFileInfo is made for each try because one object caches what it has read.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(seen).size() > 0, 20000);
        QFile file(seen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("1"));
        // The variable is meant for the new process and must not stay in this one's environment.
        QVERIFY(!qEnvironmentVariableIsSet(SingleInstance::successorVariable));
    }

    void alertTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QString>>("displayName");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QStringList>("alert");
        const auto some = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const std::optional<QString> none;
        QTest::newRow("up to date")
            << 404 << some("Tolvane") << some("tolvane") << some("1.2")
            << QStringList{QStringLiteral("You’re up to date"),
                           QStringLiteral(
                               "Tolvane 1.2 is the newest version. Tolvane checks for updates on its own and "
                               "will let you know when there’s a new one.")};
        // Without a display name the plain name is used, and a missing version leaves an empty
        // place between its two spaces.
        QTest::newRow("no version: two spaces")
            << 410 << none << some("tolvane") << none
            << QStringList{
                   QStringLiteral("You’re up to date"),
                   QStringLiteral("tolvane  is the newest version. tolvane checks for updates on its own and "
                                  "will let you know when there’s a new one.")};
        QTest::newRow("failed, no names")
            << 500 << none << none << some("1.2")
            << QStringList{
                   QStringLiteral("Couldn’t check for updates"),
                   QStringLiteral("Check your internet connection and try again. This app also checks on its "
                                  "own about once a day.")};
        // An empty display name counts as given: it does not fall back to x, and two spaces follow
        // the full stop.
        QTest::newRow("empty name kept")
            << 500 << some("") << some("x") << none
            << QStringList{QStringLiteral("Couldn’t check for updates"),
                           QStringLiteral("Check your internet connection and try again.  "
                                          "also checks on its own about once a day.")};
    }

    void alertTexts() {
        QFETCH(int, status);
        QFETCH(std::optional<QString>, displayName);
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, version);
        QFETCH(QStringList, alert);
        FakeController* controller = nullptr;
        auto updater =
            make(at("/status/" + std::to_string(status)), {displayName, name, version}, &controller);
        updater->checkNow();
        QTRY_COMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first(), alert);
        // An alert takes the place of the controller's check; the two do not both happen for one
        // command.
        QCOMPARE(controller->checks, 0);
        QVERIFY(!updater->checking());
    }
};

QTEST_MAIN(UpdaterTest)
#include "Updater_test.moc"
