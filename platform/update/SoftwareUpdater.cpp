/*
 * Fetches the update feed, picks the newest build above the running one and, as the user agrees,
 * downloads it, checks its signature and puts it in place of the running image. Control moves
 * through callbacks from runCheck() to checkFinished(), answer(), download(), downloadFinished()
 * and installAnswer(), with the driver asking the user in between. Transfers run on the global
 * thread pool and return by a queued call to the application's thread. Callbacks carry the number
 * of their session and have no effect on a later one. A check needs a feed address that start()
 * has accepted.
 */
#include "platform/update/SoftwareUpdater.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>

#include <sys/stat.h>
#include <algorithm>

#include "platform/update/Feed.h"
#include "platform/update/Installer.h"
#include "platform/update/Signature.h"
#include "platform/update/Version.h"

namespace tolvane::update {

namespace {

constexpr std::string_view lastCheckKey = "updater/lastCheckTime";
constexpr std::string_view automaticChecksKey = "updater/automaticChecks";
constexpr std::string_view skippedVersionKey = "updater/skippedVersion";
constexpr std::string_view installedBuildKey = "updater/installedBuild";

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

// A value of another type counts as missing, so a stored text "false" gives the fallback.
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

}  // namespace

QString UpdaterHost::replaceableImage() {
    return replaceableImage(qEnvironmentVariable("APPIMAGE"), qEnvironmentVariable("APPDIR"),
                            QStringLiteral("/proc/self/exe"));
}

QString UpdaterHost::replaceableImage(const QString& appImage, const QString& appDir,
                                      const QString& executable) {
    if (appImage.isEmpty() || appDir.isEmpty()) return {};
    struct stat status {};
    // lstat() does not follow links, so a symbolic link to an image is refused along with folders
    // and missing files.
    if (::lstat(QFile::encodeName(appImage).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    const QFileInfo image(appImage);
    // The folder is tested rather than the image, because on Linux creating or renaming a file
    // takes write permission on its folder.
    if (!QFileInfo(image.absolutePath()).isWritable()) return {};
    const QString folder = QFileInfo(appDir).canonicalFilePath();
    const QString running = QFileInfo(executable).canonicalFilePath();
    // Child processes inherit the environment, so the two variables can belong to another
    // program's image; the running executable has to lie inside the mounted folder. The added
    // slash keeps /tmp/ab/x from matching the folder /tmp/a.
    if (folder.isEmpty() || running.isEmpty() || !running.startsWith(folder + u'/')) return {};
    return image.absoluteFilePath();
}

SoftwareUpdater::SoftwareUpdater(UpdaterHost host, UserDriver& driver, QObject* parent)
    : QObject(parent), host_(std::move(host)), driver_(driver) {
    // Only hooks that the host left empty get a default, so a host can supply its own transport,
    // launcher, quit or browser.
    if (!host_.transport) host_.transport = std::make_shared<CurlTransport>();
    if (!host_.launcher)
        host_.launcher = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!host_.quit) host_.quit = [] { QCoreApplication::quit(); };
    if (!host_.openURL) host_.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    schedule_.setSingleShot(true);
    connect(&schedule_, &QTimer::timeout, this, &SoftwareUpdater::scheduledCheck);
}

SoftwareUpdater::~SoftwareUpdater() {
    // Does not wait for a running transfer. Its thread holds its own reference to the transport
    // and a stop token, and the result is dropped once the guard is null.
    stop_.request_stop();
}

SettingsStore& SoftwareUpdater::settings() {
    return host_.settings ? *host_.settings : ownSettings_;
}

std::optional<QUrl> SoftwareUpdater::feedURL() const {
    return feed_;
}

// An error leaves the updater unstarted, so it can be called again; after success further calls do
// nothing. An empty address is no error: the updater starts without a feed, and the key is not
// looked at.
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
        feed_ = url;
        publicKey_ = *key;
    }
    started_ = true;

    const QString installed = storedText(settings(), installedBuildKey);
    if (!installed.isEmpty()) {
        // Removed before it is compared, so the notice appears at most once. If another build is
        // running than the one installed, the user is told nothing.
        settings().remove(installedBuildKey);
        if (installed == host_.runningBuild) driver_.showUpdateInstalledAndRelaunched(true, [] {});
    }

    if (feed_ && storedBool(settings(), automaticChecksKey, true)) {
        using namespace std::chrono;
        const auto last = QDateTime::fromString(storedText(settings(), lastCheckKey), Qt::ISODateWithMs);
        auto delay = host_.firstCheckDelay;
        if (last.isValid()) {
            // msecsTo() is negative for a past check: after a check 20 hours ago and with an
            // interval of 24 hours, 4 hours remain. After 30 hours the sum is -6 hours and the
            // first-check delay applies.
            const auto due =
                milliseconds(QDateTime::currentDateTimeUtc().msecsTo(last)) + host_.checkInterval;
            delay = std::max(delay, duration_cast<milliseconds>(due));
        }
        scheduleNextCheck(delay);
    }
    return std::nullopt;
}

// Starting the single-shot timer replaces a pending wait. A delay above 2147483647 ms, just under
// 25 days, is cut to that.
void SoftwareUpdater::scheduleNextCheck(std::chrono::milliseconds delay) {
    // QTimer takes an int of milliseconds; a day fits.
    schedule_.start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(delay.count(), 0x7fffffff)));
}

void SoftwareUpdater::scheduledCheck() {
    // The setting is read at each timeout, so switching it off takes effect without a restart. The
    // timer is then not armed again here.
    if (!storedBool(settings(), automaticChecksKey, true)) return;
    checkInBackground();
    // Armed even when the check was skipped because another session was busy.
    scheduleNextCheck(host_.checkInterval);
}

void SoftwareUpdater::checkForUpdates() {
    // A question is already open, so a second request brings it forward rather than starting over.
    // In other busy phases the request is ignored.
    if (awaitingReply_) {
        if (driver_.answersFocus()) driver_.showUpdateInFocus();
        return;
    }
    if (busy_) return;
    runCheck(true);
}

void SoftwareUpdater::checkInBackground() {
    // A missing feed is passed over silently here, while a check asked for by the user reports it
    // through runCheck().
    if (busy_ || !feed_) return;
    runCheck(false);
}

void SoftwareUpdater::runCheck(bool userInitiated) {
    busy_ = true;
    // If this check is session 5 and the user cancels, the counter moves to 6, and the reply that
    // still carries 5 is dropped.
    const quint64 session = ++session_;
    if (!feed_) {
        fail(session, started_ ? tr("No update feed is configured for this copy of the program.")
                               : tr("The updater has not started."));
        return;
    }
    if (userInitiated) driver_.showUserInitiatedUpdateCheck([this, session] { cancel(session); });
    // Written before the request goes out, so a failed check counts too and the next start does
    // not retry ahead of the interval.
    settings().setValue(lastCheckKey,
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString());
    HTTPRequest request;
    request.url = feed_->toString(QUrl::FullyEncoded).toStdString();
    request.maxBodyBytes = maxFeedBytes;
    fetchOffThread(request, [this, session, userInitiated](const Fetch& fetch) {
        checkFinished(session, userInitiated, fetch);
    });
}

void SoftwareUpdater::fetchOffThread(HTTPRequest request, std::function<void(const Fetch&)> done) {
    QPointer<SoftwareUpdater> guard(this);
    auto transport = host_.transport;
    // The token belongs to the stop source of this moment. endSession() replaces that source, so a
    // later session's transfer is not touched by this one's stop.
    auto stop = stop_.get_token();
    QThreadPool::globalInstance()->start([guard, transport, stop, request = std::move(request), done] {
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
        // The result crosses to the application's thread, where the updater lives, and the guard
        // is tested there just before use.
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
    const auto failed = [&](const QString& message) {
        if (userInitiated) {
            fail(session, message);
        } else {
            // A background check has shown nothing so far, so it ends without a word to the
            // driver. Raising the session number makes its callbacks stale.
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
    const AppcastItem* best = nullptr;
    // With build 5 running, 4, 7 and 6 in the feed and 7 skipped, a background check picks 6 and a
    // check by the user picks 7. Of equal builds the first listed wins.
    for (const auto& item : parsed.items) {
        if (compareVersions(item.build, host_.runningBuild) <= 0) continue;
        if (!userInitiated && item.build == skipped) continue;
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
    // Copied because the callbacks outlive the parsed feed that best points into.
    const AppcastItem item = *best;
    // Set before the driver is called, as answer() ignores a reply that comes while this is false,
    // even one given from inside the call.
    awaitingReply_ = true;
    driver_.showUpdateFound(
        item, UpdateState{userInitiated, 0},
        [this, session, item](UserUpdateChoice choice) { answer(session, item, choice); });
}

void SoftwareUpdater::answer(quint64 session, const AppcastItem& item, UserUpdateChoice choice) {
    // The flag lets one reply through; a second click finds it cleared.
    if (session != session_ || !awaitingReply_) return;
    awaitingReply_ = false;
    switch (choice) {
        case UserUpdateChoice::Skip:
            // Silences background checks for exactly this build, so a newer one is offered again.
            settings().setValue(skippedVersionKey, item.build.toStdString());
            endSession();
            return;
        case UserUpdateChoice::Dismiss:
            endSession();
            return;
        case UserUpdateChoice::Install:
            break;
    }
    // Where nothing can be installed, the first https page among the information and release notes
    // addresses is opened instead. With none of them, the session just ends.
    if (item.informationOnly || host_.imagePath.isEmpty()) {
        for (const auto& page : {item.infoURL, item.fullReleaseNotesURL, item.releaseNotesURL}) {
            if (page && isHttps(*page)) {
                host_.openURL(*page);
                break;
            }
        }
        endSession();
        return;
    }
    download(session, item);
}

// The item must hold an enclosure.
void SoftwareUpdater::download(quint64 session, const AppcastItem& item) {
    const Enclosure& enclosure = *item.enclosure;
    // The host has to equal the feed's, apart from upper and lower case; a subdomain of it is
    // refused.
    if (!isHttps(enclosure.url) || enclosure.url.host().compare(feed_->host(), Qt::CaseInsensitive) != 0) {
        fail(session, tr("The update’s download address is not a secure address of the update server."));
        return;
    }
    driver_.showDownloadInitiated([this, session] { cancel(session); });
    driver_.showDownloadDidReceiveExpectedContentLength(enclosure.length);
    HTTPRequest request;
    request.url = enclosure.url.toString(QUrl::FullyEncoded).toStdString();
    // The announced length is the limit, so a longer body fails during the transfer. A shorter one
    // is caught by the size check in downloadFinished().
    request.maxBodyBytes = enclosure.length;
    fetchOffThread(request,
                   [this, session, item](const Fetch& fetch) { downloadFinished(session, item, fetch); });
}

void SoftwareUpdater::downloadFinished(quint64 session, const AppcastItem& item, const Fetch& fetch) {
    if (session != session_ || fetch.cancelled) return;
    // The two failures with messages of their own are tested before the general case, which would
    // otherwise take them.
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
    downloadDir_ = std::make_unique<QTemporaryDir>();
    // A folder that could not be created gives an empty path, which the condition below reports as
    // a failed save.
    const QString file =
        downloadDir_->isValid() ? downloadDir_->filePath(QStringLiteral("update")) : QString();
    QFile out(file);
    if (file.isEmpty() || !out.open(QIODevice::WriteOnly) ||
        out.write(fetch.response.body.data(), static_cast<qint64>(fetch.response.body.size())) !=
            static_cast<qint64>(fetch.response.body.size()) ||
        !out.flush()) {
        fail(session, tr("The downloaded update could not be saved."));
        return;
    }
    out.close();
    driver_.showDownloadDidReceiveData(fetch.response.body.size());
    // Compares what is on disk, after closing, with the length from the feed.
    if (static_cast<quint64>(out.size()) != enclosure.length) {
        fail(session, tr("The downloaded update does not have the announced length."));
        return;
    }
    // The installer is given the file only after this check has passed, so the order of the two
    // steps must stay.
    if (!verifyUpdateSignature(file, item.build, item.displayVersion, enclosure.signature, publicKey_)) {
        fail(session, tr("The downloaded update is not signed correctly."));
        return;
    }
    driver_.showDownloadDidStartExtractingUpdate();
    QString error;
    const QString prepared = Installer(host_.imagePath).prepare(file, &error);
    // Only the prepared path is needed from here on, so the download is deleted whether preparing
    // worked or not.
    downloadDir_.reset();
    if (prepared.isEmpty()) {
        fail(session, tr("The update could not be prepared: %1").arg(error));
        return;
    }
    driver_.showExtractionReceivedProgress(1.0);
    awaitingReply_ = true;
    driver_.showReadyToInstallAndRelaunch([this, session, item, prepared](UserUpdateChoice choice) {
        installAnswer(session, item, prepared, choice);
    });
}

void SoftwareUpdater::installAnswer(quint64 session, const AppcastItem& item, const QString& prepared,
                                    UserUpdateChoice choice) {
    // A reply that comes too late still owns a prepared image, which has to be discarded or it
    // would stay behind.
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
    // Stored only after the new image is in place, for start() of the next process to find.
    settings().setValue(installedBuildKey, item.build.toStdString());
    endSession();
    // Quits only if the new process was launched; otherwise this one goes on running with the new
    // image already on disk.
    if (host_.launcher(host_.imagePath, host_.relaunchArguments)) host_.quit();
}

// The session stays busy until the user has acknowledged the error, so no other check starts while
// it is on screen. Callers make sure that the session is current.
void SoftwareUpdater::fail(quint64 session, const QString& message) {
    downloadDir_.reset();
    awaitingReply_ = false;
    driver_.showUpdaterError(UpdaterError{message}, [this, session] {
        if (session == session_) endSession();
    });
}

// A cancel button left over from an earlier session does nothing.
void SoftwareUpdater::cancel(quint64 session) {
    if (session != session_) return;
    endSession();
}

void SoftwareUpdater::endSession() {
    // Comes first so that a result already queued is stale even if the stop below is too late for
    // its transfer.
    ++session_;
    // A transfer of the ended session stops instead of running on unseen.
    stop_.request_stop();
    // A stop source cannot be reset after a request, and the next transfer would start out
    // cancelled.
    stop_ = std::stop_source();
    busy_ = false;
    awaitingReply_ = false;
    downloadDir_.reset();
    // Called last, when the state is clear again, so a callback that the driver makes while
    // closing finds its session over.
    driver_.dismissUpdateInstallation();
}

}  // namespace tolvane::update
