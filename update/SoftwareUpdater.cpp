/*
 * Runs an update from the feed check to the relaunch, one session at a time. Fetches run on a
 * thread pool and come back as queued calls on the application's thread; the UserDriver shows each
 * stage and answers through callbacks. Callbacks carry the number of the session they were made
 * for, and one that no longer matches session_ is stale. busy_ spans the whole session,
 * awaitingReply_ only the wait for an answer. A download passes its length and signature checks
 * before Installer copies it, and replaces the program only after the user agrees.
 */
#include "update/SoftwareUpdater.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "update/Feed.h"
#include "update/Installer.h"
#include "update/Signature.h"
#include "update/Version.h"

namespace tolvane::update {

namespace {

constexpr std::string_view lastCheckKey = "updater/lastCheckTime";
constexpr std::string_view automaticChecksKey = "updater/automaticChecks";
constexpr std::string_view skippedVersionKey = "updater/skippedVersion";
// Written just before the relaunch and read once by the next start, to tell the user that the
// update took effect.
constexpr std::string_view installedBuildKey = "updater/installedBuild";

// Downloads under way are named so; any left in the folder belong to a process that is gone.
const QString downloadSuffix = QStringLiteral(".part");

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

// The first page of the item that the browser may be sent to.
std::optional<QUrl> pageOf(const AppcastItem& item) {
    // The order is the preference. An item with an http infoURL and https notes yields the notes
    // page, since an address that fails isHttps is passed over.
    for (const auto& page : {item.infoURL, item.fullReleaseNotesURL, item.releaseNotesURL})
        if (page && isHttps(*page)) return page;
    return std::nullopt;
}

bool storedBool(const SettingsStore& store, std::string_view key, bool fallback) {
    const auto value = store.value(key);
    if (value)
        if (const bool* flag = std::get_if<bool>(&*value)) return *flag;
    return fallback;
}

QString storedText(const SettingsStore& store, std::string_view key) {
    const auto value = store.value(key);
    if (value)
        if (const std::string* text = std::get_if<std::string>(&*value)) return QString::fromStdString(*text);
    return {};
}

// write may take fewer bytes than given: if 4096 of 10000 are taken, the loop goes on with the
// other 5904. An interrupted call is repeated; any other error, or a write of nothing, ends in
// false.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

// A download on its way to the disk. The transfer writes through the descriptor and the session
// decides about the name, so a session that ends while the transfer still runs removes the file
// without closing the descriptor under the writer's feet.
struct SoftwareUpdater::DownloadFile {
    QString path;
    int fd = -1;
    ~DownloadFile() {
        if (fd >= 0) ::close(fd);
    }
};

QString UpdaterHost::replaceableImage() {
    return replaceableImage(qEnvironmentVariable("APPIMAGE"), qEnvironmentVariable("APPDIR"),
                            QStringLiteral("/proc/self/exe"));
}

// Gives the path of the image that may be replaced, or an empty text when one of the conditions
// fails.
QString UpdaterHost::replaceableImage(const QString& appImage, const QString& appDir,
                                      const QString& executable) {
    if (appImage.isEmpty() || appDir.isEmpty()) return {};
    struct stat status {};
    // lstat does not follow links, so a symbolic link is refused: a rename over it would replace
    // the link and leave the image as it was.
    if (::lstat(QFile::encodeName(appImage).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    const QFileInfo image(appImage);
    if (!QFileInfo(image.absolutePath()).isWritable()) return {};
    const QString folder = QFileInfo(appDir).canonicalFilePath();
    const QString running = QFileInfo(executable).canonicalFilePath();
    // A program started from inside another image inherits that image's variables, so the running
    // executable has to lie below the given folder. The added slash keeps /tmp/ab/app from passing
    // as part of /tmp/a.
    if (folder.isEmpty() || running.isEmpty() || !running.startsWith(folder + u'/')) return {};
    return image.absoluteFilePath();
}

SoftwareUpdater::SoftwareUpdater(UpdaterHost host, UserDriver& driver, QObject* parent)
    : QObject(parent), host_(std::move(host)), driver_(driver) {
    if (!host_.transport) host_.transport = std::make_shared<CurlTransport>();
    if (!host_.launcher)
        host_.launcher = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!host_.quit) host_.quit = [] { QCoreApplication::quit(); };
    if (!host_.openURL) host_.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (host_.downloadFolder.isEmpty())
        host_.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
                               QCoreApplication::applicationName() + QStringLiteral("/updates");
    schedule_.setSingleShot(true);
    connect(&schedule_, &QTimer::timeout, this, &SoftwareUpdater::scheduledCheck);
    // The application does not wait for a feed or a download at its end.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SoftwareUpdater::abandon);
}

// abandon asks the transfers to stop, and only then is the pool waited for; the other way round a
// long download would hold up the end. Results already queued find the guard empty and are
// dropped.
SoftwareUpdater::~SoftwareUpdater() {
    abandon();
    transfers_.waitForDone();
}

SettingsStore& SoftwareUpdater::settings() {
    return host_.settings ? *host_.settings : ownSettings_;
}

QDateTime SoftwareUpdater::now() const {
    const Date date = host_.clock ? host_.clock->now() : tolvane::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), QTimeZone::utc());
}

// Ends the session without a word to the driver, unlike endSession, and also removes a prepared
// copy. Raising session_ makes the callbacks that the driver still holds stale.
void SoftwareUpdater::abandon() {
    stop_.request_stop();
    stop_ = std::stop_source();
    ++session_;
    busy_ = false;
    awaitingReply_ = false;
    discardDownload();
    Installer::discard(prepared_);
    prepared_.clear();
}

// Removes the name and drops the session's share. A transfer still writing keeps its own share and
// descriptor, which stays usable after the file is unlinked.
void SoftwareUpdater::discardDownload() {
    if (!download_) return;
    QFile::remove(download_->path);
    download_.reset();
}

void SoftwareUpdater::removeLeftoverDownloads() const {
    const QDir folder(host_.downloadFolder);
    for (const QString& name : folder.entryList({u'*' + downloadSuffix}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

std::optional<QUrl> SoftwareUpdater::feedURL() const {
    return feed_;
}

// Returns the reason when the configuration is unusable; started_ then stays false and start may
// be called again. An empty feed address is no error: the updater starts, but has nothing to
// check.
std::optional<UpdaterError> SoftwareUpdater::start() {
    if (started_) return std::nullopt;
    const QString address = host_.feedAddress.trimmed();
    if (!address.isEmpty()) {
        const QUrl url(address, QUrl::StrictMode);
        if (!isHttps(url))
            return UpdaterError{tr("The update feed address “%1” is not an https address.").arg(address)};
        const auto key = publicKeyFromBase64(host_.publicKey);
        if (!key)
            return UpdaterError{tr("The key that checks the updates’ signatures is missing or malformed.")};
        // Set together and only after both are valid, so a present feed_ implies a well-formed
        // key.
        feed_ = url;
        publicKey_ = *key;
    }
    started_ = true;
    removeLeftoverDownloads();

    const QString installed = storedText(settings(), installedBuildKey);
    if (!installed.isEmpty()) {
        // Removed before the comparison so that the message appears at most once. If another build
        // came up after all, nothing is said.
        settings().remove(installedBuildKey);
        if (installed == host_.runningBuild) driver_.showUpdateInstalledAndRelaunched(true, [] {});
    }

    if (feed_ && storedBool(settings(), automaticChecksKey, true)) {
        using namespace std::chrono;
        const auto last = QDateTime::fromString(storedText(settings(), lastCheckKey), Qt::ISODateWithMs);
        auto delay = host_.firstCheckDelay;
        if (last.isValid()) {
            // msecsTo is negative for a past check. With a 24 hour interval, a check 20 hours ago
            // gives -20 + 24 = 4 hours to wait; one 30 hours ago gives -6, and max then picks
            // firstCheckDelay.
            const auto due = milliseconds(now().msecsTo(last)) + host_.checkInterval;
            delay = std::max(delay, duration_cast<milliseconds>(due));
        }
        scheduleNextCheck(delay);
    }
    return std::nullopt;
}

// Longer delays are cut to 0x7fffffff milliseconds, about 24.8 days, instead of overflowing the
// int.
void SoftwareUpdater::scheduleNextCheck(std::chrono::milliseconds delay) {
    // QTimer takes an int of milliseconds; a day fits.
    schedule_.start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(delay.count(), 0x7fffffff)));
}

void SoftwareUpdater::scheduledCheck() {
    // The setting is read again at each firing. The timer is single-shot, so returning here ends
    // the chain of checks.
    if (!storedBool(settings(), automaticChecksKey, true)) return;
    checkInBackground();
    scheduleNextCheck(host_.checkInterval);
}

// A question already open is brought forward instead of starting a second session; while a check
// or download runs, the request is dropped.
void SoftwareUpdater::checkForUpdates() {
    if (awaitingReply_) {
        if (driver_.answersFocus()) driver_.showUpdateInFocus();
        return;
    }
    if (busy_) return;
    runCheck(true);
}

void SoftwareUpdater::checkInBackground() {
    if (busy_ || !feed_) return;
    runCheck(false);
}

void SoftwareUpdater::runCheck(bool userInitiated) {
    busy_ = true;
    const quint64 session = ++session_;
    if (!feed_) {
        fail(session, started_ ? tr("No update feed is configured for this copy of the program.")
                               : tr("The updater has not started."));
        return;
    }
    if (userInitiated) driver_.showUserInitiatedUpdateCheck([this, session] { cancel(session); });
    // Stored before the fetch, so a failed check counts too and the next automatic one waits out
    // the interval.
    settings().setValue(lastCheckKey, now().toString(Qt::ISODateWithMs).toStdString());
    HTTPRequest request;
    request.url = feed_->toString(QUrl::FullyEncoded).toStdString();
    request.maxBodyBytes = maxFeedBytes;
    fetchOffThread(request, [this, session, userInitiated](const Fetch& fetch) {
        checkFinished(session, userInitiated, fetch);
    });
}

// Runs the request on a pool thread and calls done on the application's thread. The worker gets
// copies of the transport, stop token and request and does not touch the updater, which may be
// destroyed in the meantime.
void SoftwareUpdater::fetchOffThread(HTTPRequest request, std::function<void(const Fetch&)> done) {
    QPointer<SoftwareUpdater> guard(this);
    auto transport = host_.transport;
    auto stop = stop_.get_token();
    transfers_.start([guard, transport, stop, request = std::move(request), done] {
        Fetch fetch;
        try {
            fetch.response = transport->data(request, stop);
        } catch (const OperationCancelled&) {
            fetch.cancelled = true;
        } catch (const TransportError& error) {
            fetch.failure = error.kind();
            fetch.message = QString::fromStdString(error.what());
        } catch (const std::exception& error) {
            fetch.failure = TransportError::Kind::other;
            fetch.message = QString::fromStdString(error.what());
        }
        // Queued to qApp rather than to the updater, which may be gone by then; guard is tested
        // only once the call arrives there.
        QMetaObject::invokeMethod(
            qApp,
            [guard, done, fetch] {
                if (guard) done(fetch);
            },
            Qt::QueuedConnection);
    });
}

void SoftwareUpdater::checkFinished(quint64 session, bool userInitiated, const Fetch& fetch) {
    if (session != session_ || fetch.cancelled) return;
    // A background check fails in silence and closes its session at once; one the user asked for
    // stays open until the error is acknowledged.
    const auto failed = [&](const QString& message) {
        if (userInitiated) {
            fail(session, message);
        } else {
            busy_ = false;
            ++session_;
        }
    };
    if (fetch.failure) {
        failed(fetch.failure == TransportError::Kind::bodyTooLarge
                   ? tr("The update feed is too large.")
                   : tr("The update feed could not be loaded: %1").arg(fetch.message));
        return;
    }
    if (fetch.response.status < 200 || fetch.response.status > 299) {
        failed(tr("The update feed answered with status %1.").arg(fetch.response.status));
        return;
    }
    const auto parsed = parseFeed(QByteArray::fromStdString(fetch.response.body));
    if (!parsed.ok) {
        failed(tr("The update feed could not be read: %1").arg(parsed.error));
        return;
    }
    const QString skipped = storedText(settings(), skippedVersionKey);
    std::vector<AppcastItem> items = parsed.items;
    // A program that cannot replace itself can only point to a new version.
    if (host_.imagePath.isEmpty())
        for (AppcastItem& item : items) item.informationOnly = true;
    const AppcastItem* best = nullptr;
    // Picks the highest build that is newer than the running one. Running 2.4.0 with 2.6.0 skipped
    // and a feed of 2.5.0 and 2.6.0, a background check offers 2.5.0, while a check by the user
    // offers 2.6.0. Of equal builds the first in the feed wins.
    for (const auto& item : items) {
        if (compareVersions(item.build, host_.runningBuild) <= 0) continue;
        if (!userInitiated && item.build == skipped) continue;
        if (!offerable(item)) continue;
        if (!best || compareVersions(item.build, best->build) > 0) best = &item;
    }
    if (!best) {
        if (userInitiated) {
            const QString name = QCoreApplication::applicationName();
            driver_.showUpdateNotFound(
                UpdaterError{tr("%1 %2 is the newest version available.").arg(name, host_.runningBuild)},
                [this, session] {
                    if (session == session_) endSession();
                });
        } else {
            busy_ = false;
            ++session_;
        }
        return;
    }
    // A copy, since best points into a local list and the answer may come after this function has
    // returned.
    const AppcastItem item = *best;
    // Set before the driver is called, so that an answer given from within showUpdateFound is
    // accepted.
    awaitingReply_ = true;
    driver_.showUpdateFound(
        item, UpdateState{userInitiated, 0},
        [this, session, item](UserUpdateChoice choice) { answer(session, item, choice); });
}

bool SoftwareUpdater::offerable(const AppcastItem& item) const {
    // Pointing to a version needs a page to point to.
    return !item.informationOnly || pageOf(item).has_value();
}

// Takes one answer per offer: the first clears awaitingReply_, and later or stale ones return at
// the top.
void SoftwareUpdater::answer(quint64 session, const AppcastItem& item, UserUpdateChoice choice) {
    if (session != session_ || !awaitingReply_) return;
    awaitingReply_ = false;
    switch (choice) {
        case UserUpdateChoice::Skip:
            settings().setValue(skippedVersionKey, item.build.toStdString());
            endSession();
            return;
        case UserUpdateChoice::Dismiss:
            endSession();
            return;
        case UserUpdateChoice::Install:
            break;
    }
    if (item.informationOnly || host_.imagePath.isEmpty()) {
        if (const auto page = pageOf(item)) host_.openURL(*page);
        endSession();
        return;
    }
    download(session, item);
}

// Checks the offer before the network is touched, then opens a new file and streams the body into
// it. The item is not information-only here, so usable() in the feed reader has made sure that the
// enclosure exists.
void SoftwareUpdater::download(quint64 session, const AppcastItem& item) {
    const Enclosure& enclosure = *item.enclosure;
    // The file must come from the feed's own host; a subdomain of it is refused too.
    if (!isHttps(enclosure.url) || enclosure.url.host().compare(feed_->host(), Qt::CaseInsensitive) != 0) {
        fail(session, tr("The update’s download address is not a secure address of the update server."));
        return;
    }
    if (enclosure.length > maxUpdateBytes) {
        fail(session, tr("The update is larger than any version of this program."));
        return;
    }
    // Only this user may read what arrives, and only in the program's own cache folder.
    if (!QDir().mkpath(host_.downloadFolder) ||
        ::chmod(QFile::encodeName(host_.downloadFolder).constData(), 0700) != 0) {
        fail(session, tr("The downloaded update could not be saved."));
        return;
    }
    QByteArray name =
        QFile::encodeName(host_.downloadFolder + QStringLiteral("/update-XXXXXX") + downloadSuffix);
    // mkostemps overwrites the six X in place, and needs the suffix length, 5 for .part, to find
    // them. It creates the file for this user alone.
    const int fd = ::mkostemps(name.data(), static_cast<int>(downloadSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        fail(session, tr("The downloaded update could not be saved."));
        return;
    }
    auto file = std::make_shared<DownloadFile>();
    file->path = QFile::decodeName(name);
    file->fd = fd;
    download_ = file;

    driver_.showDownloadInitiated([this, session] { cancel(session); });
    driver_.showDownloadDidReceiveExpectedContentLength(enclosure.length);
    HTTPRequest request;
    request.url = enclosure.url.toString(QUrl::FullyEncoded).toStdString();
    // The announced length is the limit, so a longer body fails in transit; a shorter one is
    // caught in downloadFinished.
    request.maxBodyBytes = enclosure.length;
    // Holds its own share of the file, so the descriptor stays open while pieces arrive even if
    // the session has dropped download_.
    request.bodySink = [file](std::string_view piece) { return writeAll(file->fd, piece); };
    fetchOffThread(request,
                   [this, session, item](const Fetch& fetch) { downloadFinished(session, item, fetch); });
}

void SoftwareUpdater::downloadFinished(quint64 session, const AppcastItem& item, const Fetch& fetch) {
    if (session != session_ || fetch.cancelled) return;
    if (fetch.failure == TransportError::Kind::bodyTooLarge) {
        fail(session, tr("The downloaded update is longer than announced."));
        return;
    }
    if (fetch.failure == TransportError::Kind::redirectRefused) {
        fail(session, tr("The update download was redirected to an address that is not secure."));
        return;
    }
    if (fetch.failure) {
        fail(session, tr("The update could not be downloaded: %1").arg(fetch.message));
        return;
    }
    if (fetch.response.status < 200 || fetch.response.status > 299) {
        fail(session, tr("The update server answered with status %1.").arg(fetch.response.status));
        return;
    }
    const Enclosure& enclosure = *item.enclosure;
    const QString file = download_ ? download_->path : QString();
    const QFileInfo written(file);
    if (file.isEmpty() || !written.isFile()) {
        fail(session, tr("The downloaded update could not be saved."));
        return;
    }
    driver_.showDownloadDidReceiveData(static_cast<quint64>(written.size()));
    if (static_cast<quint64>(written.size()) != enclosure.length) {
        fail(session, tr("The downloaded update does not have the announced length."));
        return;
    }
    // Checks the content against the build and version that were offered, so a signed older file
    // under a newer number fails here.
    if (!verifyUpdateSignature(file, item.build, item.displayVersion, enclosure.signature, publicKey_)) {
        fail(session, tr("The downloaded update is not signed correctly."));
        return;
    }
    driver_.showDownloadDidStartExtractingUpdate();
    QString error;
    const QString prepared = Installer(host_.imagePath).prepare(file, &error);
    discardDownload();
    if (prepared.isEmpty()) {
        fail(session, tr("The update could not be prepared: %1").arg(error));
        return;
    }
    // Remembered so that abandon can delete the copy if the program ends before the user answers.
    prepared_ = prepared;
    driver_.showExtractionReceivedProgress(1.0);
    awaitingReply_ = true;
    driver_.showReadyToInstallAndRelaunch([this, session, item, prepared](UserUpdateChoice choice) {
        installAnswer(session, item, prepared, choice);
    });
}

void SoftwareUpdater::installAnswer(quint64 session, const AppcastItem& item, const QString& prepared,
                                    UserUpdateChoice choice) {
    // From here this call answers for the copy: each path below discards or commits it, so abandon
    // must no longer see it.
    if (prepared == prepared_) prepared_.clear();
    if (session != session_ || !awaitingReply_) {
        Installer::discard(prepared);
        return;
    }
    awaitingReply_ = false;
    if (choice != UserUpdateChoice::Install) {
        Installer::discard(prepared);
        endSession();
        return;
    }
    driver_.showInstallingUpdate(false, [] {});
    QString error;
    if (!Installer(host_.imagePath).commit(prepared, &error)) {
        fail(session, tr("The update could not be installed: %1").arg(error));
        return;
    }
    // Recorded only once the new image is in place, and before the relaunch, whose start looks for
    // it.
    settings().setValue(installedBuildKey, item.build.toStdString());
    endSession();
    // Quits only if the new process started; otherwise this one goes on running, with the new
    // image waiting for the next start.
    if (host_.launcher(host_.imagePath, host_.relaunchArguments)) host_.quit();
}

// Shows the error but leaves the session open: endSession runs, and clears busy_, when the driver
// acknowledges.
void SoftwareUpdater::fail(quint64 session, const QString& message) {
    discardDownload();
    awaitingReply_ = false;
    driver_.showUpdaterError(UpdaterError{message}, [this, session] {
        if (session == session_) endSession();
    });
}

void SoftwareUpdater::cancel(quint64 session) {
    if (session != session_) return;
    endSession();
}

void SoftwareUpdater::endSession() {
    // Raised first, so that callbacks of this session are stale whatever happens below.
    ++session_;
    // A transfer of the ended session stops instead of running on unseen.
    stop_.request_stop();
    stop_ = std::stop_source();
    busy_ = false;
    awaitingReply_ = false;
    discardDownload();
    // Called last, when the state is already clear, so a check started from within it finds the
    // updater idle.
    driver_.dismissUpdateInstallation();
}

}  // namespace tolvane::update
