/*
 * Drives a SoftwareUpdater against two loopback servers and checks what it tells its driver, what
 * it leaves on disk, and what it launches or opens. A typical test puts a feed in feedBody, builds
 * an updater from host(), starts a check, waits for a recorded call and then answers as the user
 * would through the driver. The servers live for the whole run, while the folders, settings and
 * records are renewed before each test or data row. Request handlers run on the servers' threads,
 * so the request counters are atomic and the half-way download waits on a mutex and condition
 * variable.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <sys/stat.h>

#include <sodium.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "LoopbackServer.h"
#include "app/QtSettingsStore.h"
#include "tests/updatebanner/RecordingDriver.h"
#include "update/Signature.h"
#include "update/SoftwareUpdater.h"

using namespace tolvane;
using namespace tolvane::update;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;

namespace {

// An Ed25519 pair generated for this run: host() gives the updater the public half, and the feeds
// are signed with the secret half.
struct Keys {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Keys() { crypto_sign_keypair(publicKey, secretKey); }
    // Encodes the raw key bytes, with no header or key format around them, which is the form
    // UpdaterHost::publicKey takes here.
    QString publicBase64() const {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64());
    }
    // The buffer gets its full size first because libsodium writes straight into it; the length
    // output is null since a detached signature always fills crypto_sign_BYTES.
    QByteArray sign(const QByteArray& data) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                             secretKey);
        return signature;
    }
    // The signature of an image offered as `build` (docs/update-feed.md): the build, the version
    // and the image's SHA-256 in hexadecimal, a line each.
    QByteArray signUpdate(const QString& build, const QByteArray& image) const {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(image.constData()), image.size());
        // feedWith writes no separate version, so the build fills both lines. For build 2.0 the
        // signed text is "2.0", "2.0" and 64 hexadecimal digits, each ended by a line feed;
        // leaving out the last line feed would change the signature.
        return sign(build.toUtf8() + '\n' + build.toUtf8() + '\n' +
                    QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex() + '\n');
    }
};

// 27 bytes of script and 5000 of filler, 5027 in all. The size is odd, so the half-way download
// splits it into 2513 and 2514 bytes.
const QByteArray newImage = QByteArray("#!/bin/sh\necho new Tolvane\n") + QByteArray(5000, 'n');
const QByteArray oldImage = QByteArray("#!/bin/sh\necho old Tolvane\n");

// What a feed says about one download. The tests fill it by position, so the order of the fields
// matters; length and signature are only claims and need not fit what the url serves, which is how
// the bad downloads are made.
struct Enclosed {
    QString url;
    qint64 length;
    QByteArray signature;
    bool informationOnly = false;
    QString link = QStringLiteral("https://tolvane.org/download");
};

// Builds a feed with a single item. Texts go in without XML escaping, so callers must pass values
// free of markup characters; an empty link leaves the link element out altogether.
std::string feedWith(const QString& build, const Enclosed& e) {
    QByteArray item = "<item><title>Tolvane</title><tu:build>" + build.toUtf8() + "</tu:build>";
    if (e.informationOnly) item += "<tu:informationOnly/>";
    if (!e.link.isEmpty()) item += "<link>" + e.link.toUtf8() + "</link>";
    item += "<enclosure url=\"" + e.url.toUtf8() + "\" length=\"" + QByteArray::number(e.length) +
            "\" type=\"application/octet-stream\" tu:signature=\"" + e.signature.toBase64() + "\"/></item>";
    return ("<?xml version=\"1.0\"?><rss version=\"2.0\" "
            "xmlns:tu=\"https://tolvane.org/xmlns/update-feed/1\">"
            "<channel><title>Tolvane</title>" +
            item + "</channel></rss>")
        .toStdString();
}

}  // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test function, and
// around each row where a function of the same name ending in _data supplies rows. Members set in
// initTestCase() are therefore shared by the tests, and state that must not leak between them has
// to be reset in init().
class SoftwareUpdaterTest : public QObject {
    Q_OBJECT

    Keys keys;
    // Serves the feed and the downloads over https, with a certificate that host()'s transport
    // accepts through the test authority's file.
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<LoopbackServer> plain;  // an http server the redirect points to
    // Read by the /feed.xml handler at each request, so it must be set before a check starts;
    // changing it between two checks changes what the second one sees.
    std::string feedBody;
    std::unique_ptr<QTemporaryDir> folder;
    // Kept apart from folder, so that a listing of folder shows only the image and whatever the
    // updater puts beside it.
    std::unique_ptr<QTemporaryDir> settingsFolder;
    std::unique_ptr<QtSettingsStore> settings;
    // Its calls list holds the updater's steps as text, in order; reply, readyReply and callback
    // give the user's answer to the step that is waiting.
    testsupport::RecordingDriver driver;
    // One entry for each launch the updater asks for, the program first and its arguments after
    // it. Nothing is really started.
    QList<QStringList> launches;
    int quits = 0;
    QList<QUrl> opened;
    QString downloads;

    // Counted on the server's thread and read by the test, hence atomic. A count of zero proves
    // that the updater never asked for the image.
    std::atomic<int> imageRequests{0};
    std::atomic<int> slowRequests{0};
    // The half-way download sends half the image, then waits until the test lets it go on.
    std::mutex halfwayMutex;
    std::condition_variable halfwayChanged;
    bool halfwayReleased = false;

    QString target() const { return folder->filePath(QStringLiteral("Tolvane.AppImage")); }

    // Opens the gate in the /halfway.img handler. The flag stays set until the next init(), so a
    // release that comes before the handler starts to wait still counts.
    void releaseHalfway() {
        std::lock_guard lock(halfwayMutex);
        halfwayReleased = true;
        halfwayChanged.notify_all();
    }

    // Offers build 2.0 from `path` and answers Install, up to the start of the download.
    bool startDownload(SoftwareUpdater& updater, const std::string& path) {
        // Length and signature are those of newImage, so a path has to serve exactly these bytes
        // if the download is to reach ready.
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url(path)),
                                                    newImage.size(), keys.signUpdate("2.0", newImage)});
        // start() returns an error when it refuses the settings and nothing when it accepts them,
        // so a value here means failure.
        if (updater.start()) return false;
        updater.checkForUpdates();
        if (!waitForCall(QStringLiteral("updateFound"))) return false;
        driver.reply(UserUpdateChoice::Install);
        return waitForCall(QStringLiteral("downloadStarted"));
    }

    // Settings for a program running as build 1.0 from `image`; an empty path plays an install
    // that cannot replace itself. The result holds a plain pointer to settings and lambdas that
    // capture this fixture, so an updater made from it must be gone before settings is replaced.
    UpdaterHost host(const QString& image) {
        UpdaterHost h;
        h.feedAddress = QString::fromStdString(server->url("/feed.xml"));
        h.publicKey = keys.publicBase64();
        h.runningBuild = QStringLiteral("1.0");
        h.imagePath = image;
        h.relaunchArguments = {QStringLiteral("--after-update")};
        // Each host gets a transport of its own, which lets a test count who still holds it. The
        // authority's file makes the loopback server's certificate verify.
        h.transport = std::make_shared<CurlTransport>(
            CurlTransport::Options{TestCertificateAuthority::shared().caFile()});
        h.settings = settings.get();
        h.downloadFolder = downloads;
        // Reports success without running anything, so the updater goes on as if the new program
        // had started.
        h.launcher = [this](const QString& program, const QStringList& arguments) {
            launches << (QStringList{program} + arguments);
            return true;
        };
        h.quit = [this] { ++quits; };
        h.openURL = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        return h;
    }

    // Counts hidden files too. A folder that does not exist gives an empty list, so an empty
    // result covers both a cleared folder and one never made.
    QStringList downloadsLeft() const {
        return QDir(downloads).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }

    // A file that cannot be opened gives an empty array, which equals neither image, so a
    // comparison with either one fails rather than passing by accident.
    QByteArray targetBytes() const {
        QFile current(target());
        return current.open(QIODevice::ReadOnly) ? current.readAll() : QByteArray();
    }

    // Runs the event loop until some recorded call starts with `prefix`, for at most 20 seconds.
    // "updateFound" thus matches "updateFound 2.0 user=1 stage=0". It looks at the whole record,
    // so an earlier match satisfies it at once; clear driver.calls before waiting for the same
    // step a second time.
    bool waitForCall(const QString& prefix) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(driver.calls.begin(), driver.calls.end(),
                                   [&](const QString& c) { return c.startsWith(prefix); });
            },
            20000);
    }

private slots:
    void initTestCase() {
        // sodium_init() gives 0 on success, 1 when the library was already initialised and -1 on
        // failure, so 1 must pass as well.
        QVERIFY(sodium_init() >= 0);
        server = std::make_unique<LoopbackServer>();
        plain = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::http);
        server->routes().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(feedBody, "application/rss+xml");
        });
        const auto image = [](const httplib::Request&, httplib::Response& res) {
            res.set_content(newImage.toStdString(), "application/octet-stream");
        };
        server->routes().Get("/app.img", [this, image](const httplib::Request& req, httplib::Response& res) {
            ++imageRequests;
            image(req, res);
        });
        // The plain server offers the same valid image, so a download that ends here can only be
        // refused for its address, not for its content.
        plain->routes().Get("/app.img", image);
        server->routes().Get("/old.img", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(oldImage.toStdString(), "application/octet-stream");
        });
        server->routes().Get("/halfway.img", [this](const httplib::Request&, httplib::Response& res) {
            // The library calls the provider again with a growing offset until the announced size
            // is sent. The first call has offset 0 and writes 2513 bytes; the second has offset
            // 2513, waits at the gate and writes the other 2514.
            res.set_content_provider(newImage.size(), "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         const size_t half = newImage.size() / 2;
                                         if (offset == 0) return sink.write(newImage.constData(), half);
                                         std::unique_lock lock(halfwayMutex);
                                         // The wait is bounded so that a test which never opens
                                         // the gate cannot hold the handler for good; returning
                                         // false after 30 seconds breaks the transfer off.
                                         if (!halfwayChanged.wait_for(lock, std::chrono::seconds(30),
                                                                      [this] { return halfwayReleased; }))
                                             return false;
                                         return sink.write(newImage.constData() + offset,
                                                           newImage.size() - offset);
                                     });
        });
        server->routes().Get("/slow.img", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the stall, so a test can tell that the request has arrived while its
            // answer is still outstanding.
            ++slowRequests;
            server->stall(std::chrono::seconds(5));
            res.set_content(newImage.toStdString(), "application/octet-stream");
        });
        server->routes().Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain->url("/app.img"));
        });
        // The servers start once the routes are in place, so the route tables do not change while
        // requests are being served.
        server->start();
        plain->start();
        TestCertificateAuthority::shared();
    }

    // Gives each test or row a new image folder holding the old image, a new settings file and
    // empty records. The downloads folder is only named, not created, so it is the updater that
    // has to make it.
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        settingsFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(settingsFolder->isValid());
        downloads = settingsFolder->filePath(QStringLiteral("cache/updates"));
        QFile file(target());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written through QFile, the old image gets no execute permission, so an executable file
        // after an installation owes that to the updater.
        file.write(oldImage);
        file.close();
        settings =
            std::make_unique<QtSettingsStore>(settingsFolder->filePath(QStringLiteral("Tolvane.conf")));
        // Without a new recorder, waitForCall() would be satisfied by a step that an earlier test
        // recorded.
        driver = {};
        launches.clear();
        quits = 0;
        opened.clear();
        imageRequests = 0;
        slowRequests = 0;
        halfwayReleased = false;
    }

    // Runs after a failed test too, so a handler still waiting at the gate is let go at once
    // instead of after its 30 seconds.
    void cleanup() { releaseHalfway(); }

    // Follows the whole path: check, offer, download, verification, the user's second consent,
    // replacement, relaunch and the first start of the new build.
    void aSignedUpdateInstallsAndRelaunches() {
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("2.0", newImage)});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        QCOMPARE(updater.feedURL(),
                 std::optional<QUrl>(QUrl(QString::fromStdString(server->url("/feed.xml")))));
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound")));
        QCOMPARE(driver.calls.first(), QStringLiteral("checking"));
        QCOMPARE(driver.calls.last(), QStringLiteral("updateFound 2.0 user=1 stage=0"));
        driver.reply(UserUpdateChoice::Install);
        QVERIFY(waitForCall(QStringLiteral("ready")));
        // mid(2) drops "checking" and the offer. The exact list fixes the order as well as the
        // content: "expected 5027" comes before "data 5027", and "ready" comes last, with no error
        // between.
        QCOMPARE(driver.calls.mid(2),
                 (QStringList{QStringLiteral("downloadStarted"),
                              QStringLiteral("expected %1").arg(newImage.size()),
                              QStringLiteral("data %1").arg(newImage.size()), QStringLiteral("extracting"),
                              QStringLiteral("progress 1"), QStringLiteral("ready")}));
        // Being ready is not yet consent: until the second answer, nothing may be launched and the
        // image must keep its old bytes.
        QVERIFY(launches.isEmpty());
        {
            QFile current(target());
            QVERIFY(current.open(QIODevice::ReadOnly));
            QCOMPARE(current.readAll(), oldImage);  // nothing replaced before the user says so
        }
        driver.readyReply(UserUpdateChoice::Install);
        // There is no waiting between the answer and this read, so the replacement has to be
        // complete when readyReply() returns.
        QFile installed(target());
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), newImage);
        // The old file was not executable, and without this permission the relaunch could not run
        // the new one.
        QVERIFY(installed.permissions() & QFileDevice::ExeOwner);
        QCOMPARE(launches, QList<QStringList>{(QStringList{target(), QStringLiteral("--after-update")})});
        QCOMPARE(quits, 1);
        QCOMPARE(driver.calls.mid(driver.calls.size() - 2),
                 (QStringList{QStringLiteral("installing 0"), QStringLiteral("dismiss")}));
        QVERIFY(downloadsLeft().isEmpty());
        // The exact list, hidden files included, shows that the copy made ready beside the image
        // has taken its place and that no backup is left.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Tolvane.AppImage")});

        // The relaunched program says so once.
        testsupport::RecordingDriver next;
        // The same image and settings store, but running as build 2.0. The report has to come from
        // start() alone, since no check is made.
        auto relaunchedHost = host(target());
        relaunchedHost.runningBuild = QStringLiteral("2.0");
        SoftwareUpdater relaunched(relaunchedHost, next);
        QVERIFY(!relaunched.start());
        QCOMPARE(next.calls, QStringList{QStringLiteral("installed 1")});
    }

    // Each row spoils one thing and leaves the rest valid, and `reason` is a piece of the expected
    // error text, so a row cannot pass because of some other failure. The signature covers the
    // build and the digest but not the length, so the two length rows are still signed correctly.
    void badDownloadsEndInAnError_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("https");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("wrongSignature");
        QTest::addColumn<QString>("reason");
        const qint64 size = newImage.size();
        QTest::newRow("wrong signature") << "/app.img" << true << size << true << "not signed correctly";
        // Announces 5026 bytes while 5027 arrive, so a single byte too many must be enough.
        QTest::newRow("longer than announced")
            << "/app.img" << true << size - 1 << false << "longer than announced";
        // Announces 5028 bytes while the transfer ends after 5027.
        QTest::newRow("shorter than announced")
            << "/app.img" << true << size + 1 << false << "announced length";
        QTest::newRow("http enclosure") << "/app.img" << false << size << false << "not a secure address";
        // The enclosure itself is https and passes the first look at its address; the refusal has
        // to come when the server points on to http.
        QTest::newRow("redirect to http") << "/redirect" << true << size << false << "redirected";
        QTest::newRow("not found") << "/missing.img" << true << size << false << "status 404";
    }

    void badDownloadsEndInAnError() {
        QFETCH(QString, path);
        QFETCH(bool, https);
        QFETCH(qint64, length);
        QFETCH(bool, wrongSignature);
        QFETCH(QString, reason);
        const std::string url = https ? server->url(path.toStdString()) : plain->url(path.toStdString());
        // The wrong signature is a genuine one by the right key, but for an image with one more
        // byte. Only the comparison with the digest of what arrived can find it out.
        const QByteArray signature = keys.signUpdate("2.0", wrongSignature ? newImage + "!" : newImage);
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(url), length, signature});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound")));
        driver.reply(UserUpdateChoice::Install);
        QVERIFY(waitForCall(QStringLiteral("error")));
        // A bad download must fail before the extraction step is announced, and so well before the
        // user could be asked to install it.
        QVERIFY(!driver.calls.contains(QStringLiteral("extracting")));
        QVERIFY(!driver.calls.contains(QStringLiteral("ready")));
        QVERIFY2(driver.error.contains(reason), qPrintable(driver.error));
        QFile current(target());
        QVERIFY(current.open(QIODevice::ReadOnly));
        QCOMPARE(current.readAll(), oldImage);
        QVERIFY(downloadsLeft().isEmpty());
        // Only Tolvane.AppImage may be in the folder; a second file would be a rejected copy left
        // beside it.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(launches.isEmpty());
        driver.callback();  // the error is acknowledged: the session ends
        QCOMPARE(driver.calls.last(), QStringLiteral("dismiss"));
        // The session stays open while the error is shown and ends with the acknowledgement; until
        // then it still counts as in progress.
        QVERIFY(!updater.sessionInProgress());
    }

    // The /slow.img handler stalls, so the cancellation comes while the answer is still
    // outstanding.
    void aCancelledDownloadEndsQuietly() {
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url("/slow.img")),
                                                    newImage.size(), keys.signUpdate("2.0", newImage)});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound")));
        driver.reply(UserUpdateChoice::Install);
        QVERIFY(waitForCall(QStringLiteral("downloadStarted")));
        driver.callback();  // Cancel
        // Cancelling takes effect within the callback itself: the dismissal and the end of the
        // session are checked before the event loop runs again.
        QCOMPARE(driver.calls.last(), QStringLiteral("dismiss"));
        QVERIFY(!updater.sessionInProgress());
        // Runs the event loop for a moment, so that a late result of the stopped transfer would
        // get the chance to show up as an error or as ready.
        QTest::qWait(300);
        QVERIFY(!driver.calls.contains(QStringLiteral("error")));
        QVERIFY(!driver.calls.contains(QStringLiteral("ready")));
        QFile current(target());
        QVERIFY(current.open(QIODevice::ReadOnly));
        QCOMPARE(current.readAll(), oldImage);
    }

    // An updater that goes stops its transfer and waits for its thread, which then holds nothing
    // of it; a stalled server is not waited out, and the download leaves no file.
    void theUpdaterGoingStopsAndJoinsItsTransfer() {
        UpdaterHost h = host(target());
        // A second owner, held to count the others later. Moving h into the updater leaves no
        // reference behind in the test's own copy.
        const std::shared_ptr<HTTPTransport> transport = h.transport;
        auto updater = std::make_unique<SoftwareUpdater>(std::move(h), driver);
        QVERIFY(startDownload(*updater, "/slow.img"));
        // Waits until the server has the request; otherwise the updater could go before there was
        // a transfer to stop.
        QTRY_COMPARE(slowRequests.load(), 1);
        QElapsedTimer clock;
        clock.start();
        updater.reset();
        // The limit lies below the handler's stall of 5 seconds, so an updater that waited for the
        // answer would exceed it.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        // Only the test's own reference is left, so neither the updater nor its thread holds the
        // transport any more.
        QCOMPARE(transport.use_count(), 1L);
        QVERIFY(downloadsLeft().isEmpty());
    }

    // An old image is validly signed, but as its own build: offered as a newer one, it is refused.
    void anOlderImageOfferedAsANewerBuildIsRefused() {
        // The signature is genuine for build 0.9 and these bytes, while the feed claims 99. The
        // signed text begins with the build, so checking it against 99 fails although key and
        // digest are right.
        feedBody = feedWith(QStringLiteral("99"), {QString::fromStdString(server->url("/old.img")),
                                                   oldImage.size(), keys.signUpdate("0.9", oldImage)});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound 99")));
        driver.reply(UserUpdateChoice::Install);
        QVERIFY(waitForCall(QStringLiteral("error")));
        QVERIFY2(driver.error.contains(QStringLiteral("not signed correctly")), qPrintable(driver.error));
        QVERIFY(!driver.calls.contains(QStringLiteral("ready")));
        QCOMPARE(targetBytes(), oldImage);
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Tolvane.AppImage"});
        QVERIFY(downloadsLeft().isEmpty());
        QVERIFY(launches.isEmpty());
    }

    // The script that signs releases and the updater agree on what is signed.
    void theSigningScriptSignsWhatTheUpdaterChecks() {
        const QString key = folder->filePath("key.pem");
        QProcess make;
        make.start("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        QProcess publicKey;
        // In its DER form an Ed25519 public key ends with the 32 raw bytes, so tail cuts off the
        // header. The shell takes the argument after the script as $0, which keeps the path out of
        // the script's own quoting.
        publicKey.start("sh",
                        {"-c", "openssl pkey -in \"$0\" -pubout -outform DER | tail -c 32 | base64", key});
        QVERIFY(publicKey.waitForFinished(30000) && publicKey.exitCode() == 0);
        const auto keyBytes = publicKeyFromBase64(QString::fromLatin1(publicKey.readAllStandardOutput()));
        QVERIFY(keyBytes);

        QProcess sign;
        // The last two values differ here, unlike in signUpdate(), so a script that swapped them
        // or signed one of them twice would fail the verification below.
        sign.start(TOLVANE_SOURCE_DIR "/scripts/sign-update", {key, target(), "2.4.0", "2.4"});
        QVERIFY(sign.waitForFinished(30000) && sign.exitCode() == 0);
        // Anchored at both ends: the script must print the two attributes on one line and nothing
        // else, in the form in which feedWith() writes them into the enclosure.
        const QRegularExpression attributes(R"re(^length="(\d+)" tu:signature="([A-Za-z0-9+/=]+)"\n$)re");
        const auto match = attributes.match(QString::fromLatin1(sign.readAllStandardOutput()));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1).toLongLong(), oldImage.size());
        const QByteArray signature = QByteArray::fromBase64(match.captured(2).toLatin1());
        // The signature holds for the exact pair; the next two checks change one value at a time,
        // so each of the two is shown to be covered by it.
        QVERIFY(verifyUpdateSignature(target(), "2.4.0", "2.4", signature, *keyBytes));
        QVERIFY(!verifyUpdateSignature(target(), "2.5.0", "2.4", signature, *keyBytes));
        QVERIFY(!verifyUpdateSignature(target(), "2.4.0", "2.5", signature, *keyBytes));

        // Line feeds separate the signed values, so a value with one inside could pass for two.
        // The script has to refuse it with a failing exit code.
        QProcess twoLines;
        twoLines.start(TOLVANE_SOURCE_DIR "/scripts/sign-update", {key, target(), "2.4.0\n2.4"});
        QVERIFY(twoLines.waitForFinished(30000));
        QVERIFY(twoLines.exitCode() != 0);
    }

    // An AppImage's runtime hands its program APPIMAGE, the image file, and APPDIR, the folder it
    // is mounted at. Programs started from it inherit both, so the variables alone do not prove
    // that this process runs from that image.
    void onlyTheImageThisProcessRunsFromIsReplaceable_data() {
        QTest::addColumn<QString>("appImage");
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("replaceable");
        // Paths relative to the test's folder; "image" is a file, "mount/usr/bin/tolvane" the
        // program inside the mounted image, "other/usr/bin/tolvane" one outside it.
        QTest::newRow("matching image") << "image"
                                        << "mount"
                                        << "mount/usr/bin/tolvane" << true;
        // The variables are consistent with each other, but the executable lies outside the
        // mounted folder, as in a program started from another one's image.
        QTest::newRow("another program's image") << "image"
                                                 << "mount"
                                                 << "other/usr/bin/tolvane" << false;
        QTest::newRow("no APPDIR") << "image"
                                   << ""
                                   << "mount/usr/bin/tolvane" << false;
        // The link leads to a regular file, yet it is refused: the path must itself be the image.
        QTest::newRow("APPIMAGE a symbolic link") << "link"
                                                  << "mount"
                                                  << "mount/usr/bin/tolvane" << false;
        QTest::newRow("APPIMAGE a folder") << "mount"
                                           << "mount"
                                           << "mount/usr/bin/tolvane" << false;
        QTest::newRow("APPIMAGE missing") << "gone"
                                          << "mount"
                                          << "mount/usr/bin/tolvane" << false;
        // "mo" is the start of the text "mount" but not a parent folder of it, so comparing the
        // paths as plain text would wrongly accept this row.
        QTest::newRow("APPDIR a prefix of another folder") << "image"
                                                           << "mo"
                                                           << "mount/usr/bin/tolvane" << false;
    }

    void onlyTheImageThisProcessRunsFromIsReplaceable() {
        QFETCH(QString, appImage);
        QFETCH(QString, appDir);
        QFETCH(QString, executable);
        QFETCH(bool, replaceable);
        const QDir base(folder->path());
        // Both programs exist in every row, so a refusal comes from where the executable lies and
        // not from its absence. The files stay empty because they are never run.
        for (const char* program : {"mount/usr/bin/tolvane", "other/usr/bin/tolvane"}) {
            QVERIFY(base.mkpath(QFileInfo(base.filePath(program)).path()));
            QFile file(base.filePath(program));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Created so that the prefix row is not refused merely for naming a folder that does not
        // exist.
        QVERIFY(base.mkpath("mo"));
        QVERIFY(QFile::copy(target(), base.filePath("image")));
        QVERIFY(QFile::link(base.filePath("image"), base.filePath("link")));
        // An empty appDir has to stay empty: base.filePath() of an empty name gives the base
        // folder, which does contain the executable, and the row without APPDIR would test
        // something else.
        const QString image = UpdaterHost::replaceableImage(
            base.filePath(appImage), appDir.isEmpty() ? QString() : base.filePath(appDir),
            base.filePath(executable));
        QCOMPARE(image, replaceable ? base.filePath(appImage) : QString());
    }

    // The feed announces one byte more than maxUpdateBytes. The update is still offered, but
    // Install ends in an error on the announced length alone, before a download is reported or the
    // server is asked for the image.
    void anImageLargerThanAnyShippedIsNeverAsked() {
        feedBody =
            feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url("/app.img")),
                                             qint64(maxUpdateBytes + 1), keys.signUpdate("2.0", newImage)});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound")));
        driver.reply(UserUpdateChoice::Install);
        QVERIFY(waitForCall(QStringLiteral("error")));
        QVERIFY(!driver.calls.contains(QStringLiteral("downloadStarted")));
        QCOMPARE(imageRequests.load(), 0);
        QCOMPARE(targetBytes(), oldImage);
    }

    // What arrives goes to a file only the user may read, in the cache folder, as it arrives;
    // ending the session removes it.
    void aDownloadIsWrittenToAPrivateFileAsItArrives() {
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(startDownload(updater, "/halfway.img"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The gate stops the download after 2513 of 5027 bytes. Seeing exactly that size
                // in the file shows that data is written as it comes and not gathered until the
                // end.
                const QStringList files = downloadsLeft();
                return files.size() == 1 &&
                       QFileInfo(QDir(downloads).filePath(files.first())).size() == newImage.size() / 2;
            },
            20000));
        struct stat file {};
        QCOMPARE(
            ::stat(QFile::encodeName(QDir(downloads).filePath(downloadsLeft().first())).constData(), &file),
            0);
        // The mask removes the file type bits. The file must be readable and writable by its owner
        // alone, and the folder below must also be closed to everyone else.
        QCOMPARE(file.st_mode & 0777, 0600u);
        struct stat folderStatus {};
        QCOMPARE(::stat(QFile::encodeName(downloads).constData(), &folderStatus), 0);
        QCOMPARE(folderStatus.st_mode & 0777, 0700u);
        driver.callback();  // Cancel
        // Checked directly after the cancellation, so the partial file must be gone when the
        // callback returns, although the server has not finished sending.
        QVERIFY(downloadsLeft().isEmpty());
        QVERIFY(!driver.calls.contains(QStringLiteral("ready")));
        QCOMPARE(targetBytes(), oldImage);
    }

    // Continues from the same half-way stop as the test before it, but opens the gate, so the
    // image arrives in two parts and must still verify as a whole.
    void aDownloadThatArrivesWholeIsCheckedFromItsFile() {
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(startDownload(updater, "/halfway.img"));
        releaseHalfway();
        QVERIFY(waitForCall(QStringLiteral("ready")));
        // At this point the download has left the cache folder; the copy to be installed waits
        // beside the image, as the next test counts.
        QVERIFY(downloadsLeft().isEmpty());
        driver.readyReply(UserUpdateChoice::Install);
        QCOMPARE(targetBytes(), newImage);
    }

    // When the program ends, neither a download nor a copy waiting beside the image is left.
    void abandoningLeavesNoFilesBehind() {
        {
            // The first updater lives in a block of its own, so it is destroyed before the second
            // one reports to the same driver.
            SoftwareUpdater updater(host(target()), driver);
            QVERIFY(startDownload(updater, "/halfway.img"));
            QVERIFY(QTest::qWaitFor([&] { return !downloadsLeft().isEmpty(); }, 20000));
            updater.abandon();
            QVERIFY(downloadsLeft().isEmpty());
            QVERIFY(!updater.sessionInProgress());
            releaseHalfway();
        }
        // Clears the first half's record; its "updateFound" and "downloadStarted" would otherwise
        // satisfy the waits of the second half at once.
        driver = {};
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(startDownload(updater, "/app.img"));
        QVERIFY(waitForCall(QStringLiteral("ready")));
        // Two files: Tolvane.AppImage and the verified copy that would replace it. abandon() has
        // to remove the second and leave the first alone.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // the copy waits
        updater.abandon();
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Tolvane.AppImage"});
        driver.readyReply(UserUpdateChoice::Install);  // too late: nothing to install
        QCOMPARE(targetBytes(), oldImage);
        QVERIFY(launches.isEmpty());
    }

    // Plants a partial file such as a process that was killed would leave. start() itself must
    // remove it, since no check and no event loop follow.
    void leftoverDownloadsAreRemovedAtStart() {
        QVERIFY(QDir().mkpath(downloads));
        QFile leftover(QDir(downloads).filePath("update-abcdef.part"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("partial");
        leftover.close();
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        QVERIFY(downloadsLeft().isEmpty());
    }

    // A program the package manager installed can only point to a new version: every item is
    // offered as information, and one with no page to open is not offered at all.
    void aPackageManagedInstallOffersOnlyWhatItCanOpen_data() {
        // `shown` is the one call expected besides "checking", and empty means silence. With no
        // page to open, a background check says nothing while the user is told that nothing was
        // found; an http page counts as no page.
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        QTest::newRow("background, no page") << false << ""
                                             << "";
        QTest::newRow("user, no page") << true << ""
                                       << "notFound";
        QTest::newRow("background, http page") << false << "http://tolvane.org/download"
                                               << "";
        QTest::newRow("background, https page") << false << "https://tolvane.org/download"
                                                << "updateFound 2.0 user=0 stage=0";
        QTest::newRow("user, https page") << true << "https://tolvane.org/download"
                                          << "updateFound 2.0 user=1 stage=0";
    }

    void aPackageManagedInstallOffersOnlyWhatItCanOpen() {
        QFETCH(bool, userInitiated);
        QFETCH(QString, link);
        QFETCH(QString, shown);
        Enclosed ordinary{QString::fromStdString(server->url("/app.img")), newImage.size(),
                          keys.signUpdate("2.0", newImage)};
        // The item is not marked as information only, so the mark checked further down must come
        // from the updater, on account of the empty image path given to host().
        ordinary.link = link;
        feedBody = feedWith(QStringLiteral("2.0"), ordinary);
        SoftwareUpdater updater(host(QString()), driver);
        QVERIFY(!updater.start());
        if (userInitiated)
            updater.checkForUpdates();
        else
            updater.checkInBackground();
        // The check can end in three ways: in silence, with the session over; with an offer, which
        // sets item; or with "notFound", which keeps the session open until it is acknowledged.
        QVERIFY(QTest::qWaitFor(
            [&] { return !updater.sessionInProgress() || driver.item || driver.calls.contains("notFound"); },
            20000));
        QStringList seen = driver.calls;
        // Only a check the user asked for announces itself, so this call is dropped to compare
        // both kinds of row in the same way.
        seen.removeAll(QStringLiteral("checking"));
        QCOMPARE(seen, shown.isEmpty() ? QStringList() : QStringList{shown});
        // Rows without an offer are finished here. For the others, Install must open the page and
        // never touch the download.
        if (!driver.item) return;
        QVERIFY(driver.item->informationOnly);  // shown as information, never as "Install"
        driver.reply(UserUpdateChoice::Install);
        QCOMPARE(opened, QList<QUrl>{QUrl(link)});
        QVERIFY(!driver.calls.contains(QStringLiteral("downloadStarted")));
        QCOMPARE(imageRequests.load(), 0);
    }

    // The updater keeps its values in the program's store, so the one settings file stays one
    // readable file with the program's values and the updater's.
    void theUpdaterKeepsItsValuesInTheProgramsSettingsFile() {
        const QString path = settingsFolder->filePath(QStringLiteral("Tolvane.conf"));
        // A string, a number and a truth value, so a file written back with its types lost would
        // be noticed below.
        settings->setValue("theme", std::string("ocean"));
        settings->setValue("volume", 0.35);
        settings->setValue("menuBarIcon", false);
        settings->sync();
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("2.0", newImage)});
        {
            SoftwareUpdater updater(host(target()), driver);
            QVERIFY(!updater.start());
            updater.checkInBackground();
            QVERIFY(waitForCall(QStringLiteral("updateFound 2.0 user=0")));
            driver.reply(UserUpdateChoice::Skip);
            // Changed while the updater is alive and after it has stored its own values. If it
            // kept a separate copy of the file and wrote that back, "ocean" would return.
            settings->setValue("theme", std::string("forest"));
            QCoreApplication::processEvents();  // lets any settings object write what it holds
            settings->sync();
        }
        // Possible only now that the updater, which holds a pointer to the store, is gone. The new
        // store then has to find every value in the file.
        settings.reset();
        QtSettingsStore reopened(path);
        QVERIFY(reopened.value("theme") == SettingValue(std::string("forest")));
        QVERIFY(reopened.value("volume") == SettingValue(0.35));
        QVERIFY(reopened.value("menuBarIcon") == SettingValue(false));
        QVERIFY(reopened.value("updater/skippedVersion") == SettingValue(std::string("2.0")));
        QVERIFY(reopened.value("updater/lastCheckTime"));
        QCOMPARE(QDir(settingsFolder->path()).entryList({"*.unreadable-*"}, QDir::Files), QStringList());
    }

    // Here the feed itself marks the item as information only and the default link is used.
    // Install opens the page and ends the session at once, with nothing downloaded.
    void aPackageManagedInstallOnlyPointsToTheUpdate() {
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("2.0", newImage), true});
        SoftwareUpdater updater(host(QString()), driver);
        QVERIFY(!updater.start());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound")));
        driver.reply(UserUpdateChoice::Install);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://tolvane.org/download"))});
        QCOMPARE(driver.calls.last(), QStringLiteral("dismiss"));
        QVERIFY(!driver.calls.contains(QStringLiteral("downloadStarted")));
    }

    void skippedVersionsStayQuietInTheBackground() {
        feedBody = feedWith(QStringLiteral("2.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("2.0", newImage)});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        updater.checkInBackground();
        QVERIFY(waitForCall(QStringLiteral("updateFound 2.0 user=0")));
        // A background check shows nothing until it has something to offer, so "checking" belongs
        // to checks the user starts.
        QVERIFY(!driver.calls.contains(QStringLiteral("checking")));
        // A second check while the answer is pending brings the offer forward instead.
        updater.checkForUpdates();
        // The offer is still open, so the second request starts no new session and is answered
        // immediately.
        QCOMPARE(driver.calls.last(), QStringLiteral("focus"));
        driver.reply(UserUpdateChoice::Skip);
        QVERIFY(settings->value("updater/skippedVersion") == SettingValue(std::string("2.0")));
        // Empties the record so that the silence of the next background check can be seen, and so
        // that the last wait does not find an old offer.
        driver.calls.clear();
        updater.checkInBackground();
        // A suppressed offer gives no call to wait for; the end of the session is the only sign
        // that the check has finished.
        QVERIFY(QTest::qWaitFor([&] { return !updater.sessionInProgress(); }, 20000));
        QVERIFY(driver.calls.isEmpty());
        updater.checkForUpdates();  // the user still sees it
        QVERIFY(waitForCall(QStringLiteral("updateFound 2.0 user=1")));
    }

    void upToDateAndFeedErrors() {
        // The feed offers build 1.0, which is what host() says is running, so there is nothing
        // newer.
        feedBody = feedWith(QStringLiteral("1.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("1.0", newImage)});
        SoftwareUpdater updater(host(target()), driver);
        QVERIFY(!updater.start());
        updater.checkInBackground();
        QVERIFY(QTest::qWaitFor([&] { return !updater.sessionInProgress(); }, 20000));
        QVERIFY(driver.calls.isEmpty());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("notFound")));
        // Acknowledges "notFound"; the session has to be over before the next check can begin as a
        // new one.
        driver.callback();
        QCOMPARE(driver.calls.last(), QStringLiteral("dismiss"));

        // A feed with a document type declaration is expected to end in an error and not to count
        // as a feed without updates.
        feedBody = "<!DOCTYPE rss><rss/>";
        driver.calls.clear();
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("error")));
    }

    void startRefusesUnsafeSettings_data() {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("key");
        QTest::newRow("http feed") << "http://tolvane.org/feed.xml"
                                   << "good";
        QTest::newRow("malformed feed") << "https://"
                                        << "good";
        QTest::newRow("no key") << "https://tolvane.org/feed.xml"
                                << "";
        QTest::newRow("short key") << "https://tolvane.org/feed.xml"
                                   << "AAAA";
    }

    void startRefusesUnsafeSettings() {
        QFETCH(QString, feed);
        QFETCH(QString, key);
        auto h = host(target());
        h.feedAddress = feed;
        h.publicKey = key == u"good" ? keys.publicBase64() : key;
        SoftwareUpdater updater(h, driver);
        const auto error = updater.start();
        // A refusal carries a text for the user and leaves the updater without a feed address, so
        // no later check can use the refused one.
        QVERIFY(error);
        QVERIFY(!error->localizedDescription.isEmpty());
        QVERIFY(!updater.feedURL());
    }

    // Having neither feed nor key is a permitted state, unlike a bad value of either: start()
    // succeeds. A check by the user then reports an error within the call, without a "checking"
    // before it.
    void withoutAFeedAUserCheckReportsIt() {
        auto h = host(target());
        h.feedAddress.clear();
        h.publicKey.clear();
        SoftwareUpdater updater(h, driver);
        QVERIFY(!updater.start());
        QVERIFY(!updater.feedURL());
        updater.checkForUpdates();
        QCOMPARE(driver.calls, QStringList{QStringLiteral("error")});
    }

    // No check is requested here. The delay of 10 milliseconds runs out while waitForCall() runs
    // the event loop, and the offer says user=0 as for any background check.
    void theScheduleRunsABackgroundCheck() {
        feedBody = feedWith(QStringLiteral("3.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("3.0", newImage)});
        auto h = host(target());
        h.firstCheckDelay = std::chrono::milliseconds(10);
        SoftwareUpdater updater(h, driver);
        QVERIFY(!updater.start());
        QVERIFY(waitForCall(QStringLiteral("updateFound 3.0 user=0")));
        const auto lastCheck = settings->value("updater/lastCheckTime");
        // The time is stored as text; it must parse as an ISO time with milliseconds, which is the
        // form the next test reads back too.
        QVERIFY(lastCheck && std::holds_alternative<std::string>(*lastCheck));
        QVERIFY(QDateTime::fromString(QString::fromStdString(std::get<std::string>(*lastCheck)),
                                      Qt::ISODateWithMs)
                    .isValid());
    }

    // The time of a check is the program's clock's, not the machine's.
    void aCheckIsStampedWithTheClocksTime() {
        // A clock that stands still at a fixed second, so the stored time can be compared exactly.
        // It is declared before the updater, which is given its address, and so outlives it.
        struct SetClock : Clock {
            Date now() const override { return Date(std::chrono::seconds(1'000'000'000)); }
        } clock;
        feedBody = feedWith(QStringLiteral("3.0"), {QString::fromStdString(server->url("/app.img")),
                                                    newImage.size(), keys.signUpdate("3.0", newImage)});
        auto h = host(target());
        h.clock = &clock;
        SoftwareUpdater updater(h, driver);
        QVERIFY(!updater.start());
        updater.checkForUpdates();
        QVERIFY(waitForCall(QStringLiteral("updateFound")));
        const auto lastCheck = settings->value("updater/lastCheckTime");
        QVERIFY(lastCheck && std::holds_alternative<std::string>(*lastCheck));
        // Equality to the exact second in UTC shows both that the host's clock was used and that
        // the text keeps its time zone.
        QCOMPARE(QDateTime::fromString(QString::fromStdString(std::get<std::string>(*lastCheck)),
                                       Qt::ISODateWithMs),
                 QDateTime::fromSecsSinceEpoch(1'000'000'000, QTimeZone::utc()));
    }
};

// Supplies main() with an application object, which the event loop in the waits above needs. The
// class with Q_OBJECT is defined in this source file, so its generated code has to be included
// below it.
QTEST_MAIN(SoftwareUpdaterTest)
#include "SoftwareUpdater_test.moc"
