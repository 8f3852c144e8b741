#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "AlertPresenter.h"
#include "kit/base/SettingsStore.h"
#include "kit/directory/HTTPTransport.h"

namespace tolvane {

class DesktopServices;

// What the update check needs of the updater: its feed address and a check on the user's
// behalf, whose progress and result the updater shows itself.
class UpdateController {
public:
    virtual ~UpdateController() = default;
    virtual std::optional<QUrl> feedURL() const = 0;
    virtual void checkForUpdates() = 0;
};

// The application's side of updates: makes the updater once (which starts its daily checks)
// and answers "Check for Updates…", first probing the feed so that a feed that is gone or out
// of reach gives a plain alert of our own. GUI thread only.
class Updater : public QObject {
    Q_OBJECT

public:
    enum class ProbeOutcome { reachable, upToDate, failed };

    // The program's names as its build gives them; each may be missing.
    struct AppInfo {
        std::optional<QString> displayName;
        std::optional<QString> name;
        std::optional<QString> shortVersion;

        static AppInfo current();
    };

    // What the shared updater uses of the program.
    struct ProgramServices {
        SettingsStore* settings = nullptr;   // the program's settings, where the update layer keeps its own
        DesktopServices* desktop = nullptr;  // brings the program forward with an alert
        QString downloadFolder;              // where downloads are kept while they are checked
    };

    static constexpr int probeTimeoutMs = 15000;

    // The one updater of the process, made on first use with the build's update settings, the
    // program's services given at launch and the shared update banner.
    static Updater& shared();
    static bool sharedExists();
    // The end of launching: makes the shared updater once the model exists, with `services`.
    static void launched(bool modelExists, ProgramServices services);
    // The end of the program's services: the shared updater goes, its transfers stopped and
    // joined, and the services given at launch are forgotten, before what they point to goes.
    static void release();
    // Starts `program` with `arguments` as the program's successor: it waits for this process to
    // hand over the single-instance lock instead of giving way to it.
    static bool relaunch(const QString& program, const QStringList& arguments);

    Updater(std::unique_ptr<UpdateController> controller, AlertPresenter& alerts, AppInfo info,
            std::shared_ptr<HTTPTransport> transport, QObject* parent = nullptr);
    // Stops a probe under way and waits for its thread.
    ~Updater() override;

    // "Check for Updates…". Returns at once; a second call while the feed is probed does nothing.
    void checkNow();
    // A HEAD request for `url` without cache, 15 s at most; `done` gets the outcome on this thread.
    void probeFeed(const QUrl& url, std::function<void(ProbeOutcome)> done);
    static ProbeOutcome outcomeForStatus(long status);

    bool checking() const { return checking_; }
    UpdateController& controller() { return *controller_; }
    QString appDisplayName() const;
    QString appVersion() const;

private:
    std::unique_ptr<UpdateController> controller_;
    AlertPresenter& alerts_;
    AppInfo info_;
    std::shared_ptr<HTTPTransport> transport_;
    bool checking_ = false;
    std::stop_source stop_;
    // Last: its threads are joined before anything they were given goes.
    QThreadPool probes_;
};

}  // namespace tolvane
