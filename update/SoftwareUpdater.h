#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "kit/base/Clock.h"
#include "kit/base/SettingsStore.h"
#include "kit/directory/HTTPTransport.h"
#include "update/AppcastItem.h"
#include "update/UserDriver.h"

namespace tolvane::update {

// The largest single-file image the program is ever shipped as; a longer download is refused
// whatever the feed announces.
inline constexpr quint64 maxUpdateBytes = 512ull * 1024 * 1024;

// What the updater is given by the program that embeds it.
struct UpdaterHost {
    QString feedAddress;  // build setting; empty means no feed
    QString publicKey;    // base64 of the 32-byte Ed25519 key that signs the updates
    QString runningBuild;
    // The single-file image that a verified update replaces. Empty: the program was installed
    // by a package manager, and every update is only pointed to (its release page opens).
    QString imagePath;
    QStringList relaunchArguments;
    std::shared_ptr<HTTPTransport> transport;  // default: libcurl
    // The program's settings store, which keeps the updater's few values beside the program's
    // own. Default: values kept for this process only.
    SettingsStore* settings = nullptr;
    // The folder a download is kept in while it is checked; default: "updates" in the program's
    // cache folder.
    QString downloadFolder;
    std::function<bool(const QString& program, const QStringList& arguments)> launcher;  // default: detached
    std::function<void()> quit;                // default: QCoreApplication::quit
    std::function<bool(const QUrl&)> openURL;  // default: the desktop's handler
    // "Now" for the times of the checks; default: the system clock.
    const Clock* clock = nullptr;
    std::chrono::milliseconds firstCheckDelay = std::chrono::minutes(5);
    std::chrono::milliseconds checkInterval = std::chrono::hours(24);

    // The single-file image this process runs from, when it may replace it: $APPDIR is set, the
    // running executable lies inside $APPDIR, and $APPIMAGE names a regular file (not a link)
    // whose folder we may write. Empty otherwise: the variables may come from another program's
    // image that started this one.
    static QString replaceableImage();
    static QString replaceableImage(const QString& appImage, const QString& appDir,
                                    const QString& executable);
};

// Checks the feed, offers what it finds through the user driver, and downloads, verifies and
// installs an update the user accepts. GUI thread only; network work runs on a thread of the
// updater's own pool.
class SoftwareUpdater : public QObject {
    Q_OBJECT

public:
    SoftwareUpdater(UpdaterHost host, UserDriver& driver, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    // Checks the settings and starts the daily background checks. An error says why it
    // cannot run; nothing is retried.
    std::optional<UpdaterError> start();
    // A check on the user's behalf; its outcome is shown whatever it is.
    void checkForUpdates();
    // A check on the updater's own schedule; only a found update is shown.
    void checkInBackground();
    std::optional<QUrl> feedURL() const;

    bool sessionInProgress() const { return busy_; }
    // Ends what is under way without a word to the user: transfers are told to stop, and a
    // download or a prepared copy is removed. Runs when the application quits.
    void abandon();

private:
    struct DownloadFile;

    struct Fetch {
        HTTPResponse response;
        std::optional<TransportError::Kind> failure;
        QString message;
        bool cancelled = false;
    };

    void runCheck(bool userInitiated);
    void checkFinished(quint64 session, bool userInitiated, const Fetch& fetch);
    void answer(quint64 session, const AppcastItem& item, UserUpdateChoice choice);
    void download(quint64 session, const AppcastItem& item);
    void downloadFinished(quint64 session, const AppcastItem& item, const Fetch& fetch);
    bool offerable(const AppcastItem& item) const;
    void discardDownload();
    void removeLeftoverDownloads() const;
    void installAnswer(quint64 session, const AppcastItem& item, const QString& prepared,
                       UserUpdateChoice choice);
    void fail(quint64 session, const QString& message);
    void endSession();
    void cancel(quint64 session);
    void fetchOffThread(HTTPRequest request, std::function<void(const Fetch&)> done);
    void scheduleNextCheck(std::chrono::milliseconds delay);
    void scheduledCheck();
    SettingsStore& settings();
    QDateTime now() const;

    UpdaterHost host_;
    UserDriver& driver_;
    MemorySettingsStore ownSettings_;
    std::optional<QUrl> feed_;
    QByteArray publicKey_;
    bool started_ = false;
    bool busy_ = false;
    bool awaitingReply_ = false;
    quint64 session_ = 0;
    std::stop_source stop_;
    std::shared_ptr<DownloadFile> download_;  // shared with the transfer that writes it
    QString prepared_;                        // the copy beside the image, awaiting the user's word
    QTimer schedule_;
    // Last: its threads are joined before anything they were given goes.
    QThreadPool transfers_;
};

}  // namespace tolvane::update
