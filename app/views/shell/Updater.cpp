/*
 * Keeps one updater for the process and answers a request to check for updates. checkNow asks the
 * controller for its feed address, probes it from a pool thread and maps the status to an outcome;
 * a reachable feed, or no feed at all, goes on to the controller's own check, the other outcomes
 * end in an alert. The shared updater and the services it is built from live in function-local
 * statics: launched has to store the services before shared is first called, and release drops
 * both. Probe results return to the GUI thread as queued calls, so checking_ is used on that
 * thread.
 */
#include "Updater.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include "BuildConfig.h"
#include "platform/instance/SingleInstance.h"
#include "update/SoftwareUpdater.h"
#include "updatebanner/UpdateBannerController.h"

namespace tolvane {

namespace {

Updater::ProgramServices& programServices() {
    static Updater::ProgramServices services;
    return services;
}

// The update banner's controller behind the check's interface.
class BannerUpdateController : public UpdateController {
public:
    // host() runs as part of this constructor and copies the settings pointer and the download
    // folder as programServices() holds them at that moment. Services stored later would not reach
    // this controller.
    BannerUpdateController()
        : controller_(true, host(), QString::fromUtf8(build::updaterBundleIdentifier),
                      updatebanner::UpdateBanner::shared()) {}

    std::optional<QUrl> feedURL() const override { return controller_.updater().feedURL(); }
    void checkForUpdates() override { controller_.checkForUpdates(); }

private:
    static update::UpdaterHost host() {
        update::UpdaterHost host;
        host.feedAddress = QString::fromUtf8(build::updateFeedURL);
        host.publicKey = QString::fromUtf8(build::updatePublicKey);
        host.runningBuild = QString::fromUtf8(build::version);
        host.imagePath = update::UpdaterHost::replaceableImage();
        // The first argument is the program itself, so it is left out: a start as "app --x" passes
        // on just "--x".
        host.relaunchArguments = QCoreApplication::arguments().mid(1);
        host.launcher = &Updater::relaunch;
        host.settings = programServices().settings;
        host.downloadFolder = programServices().downloadFolder;
        return host;
    }

    // Mutable so that the const feedURL can go through updater() as on a non-const object.
    mutable updatebanner::UpdateBannerController controller_;
};

// The shared updater with the alerts it shows, which bring the program forward through its
// desktop services.
struct SharedUpdater {
    // Declared before the updater, which keeps a reference to it: members go in reverse order, so
    // the alerts outlast the updater.
    MessageBoxAlertPresenter alerts{programServices().desktop};
    Updater updater{std::make_unique<BannerUpdateController>(), alerts, Updater::AppInfo::current(),
                    std::make_shared<CurlTransport>()};
};

std::unique_ptr<SharedUpdater>& sharedUpdater() {
    static std::unique_ptr<SharedUpdater> shared;
    return shared;
}

}  // namespace

// All three values are set here, even if a text is empty, so the fallbacks in appDisplayName
// matter only for an AppInfo filled in some other way.
Updater::AppInfo Updater::AppInfo::current() {
    AppInfo info;
    info.displayName = QString::fromUtf8(build::displayName);
    info.name = QCoreApplication::applicationName();
    info.shortVersion = QString::fromUtf8(build::version);
    return info;
}

Updater& Updater::shared() {
    std::unique_ptr<SharedUpdater>& shared = sharedUpdater();
    if (!shared) shared = std::make_unique<SharedUpdater>();
    return shared->updater;
}

bool Updater::sharedExists() {
    return sharedUpdater() != nullptr;
}

void Updater::launched(bool modelExists, ProgramServices services) {
    // An updater that already exists has copied its pointers, so services from a later call are
    // not taken up.
    if (!sharedExists()) programServices() = std::move(services);
    if (modelExists) shared();
}

void Updater::release() {
    // The updater goes first because it still holds the pointers that the next line forgets.
    sharedUpdater().reset();
    programServices() = {};
}

bool Updater::relaunch(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // This is a copy of the environment, so the variable added to it reaches the new process but
    // not this one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SingleInstance::successorVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

Updater::Updater(std::unique_ptr<UpdateController> controller, AlertPresenter& alerts, AppInfo info,
                 std::shared_ptr<HTTPTransport> transport, QObject* parent)
    : QObject(parent),
      controller_(std::move(controller)),
      alerts_(alerts),
      info_(std::move(info)),
      transport_(std::move(transport)) {}

Updater::~Updater() {
    // The stop request comes before the wait so that a running transfer can end through its token
    // instead of holding up the destructor until it times out. A result already queued finds its
    // guard null and is dropped.
    stop_.request_stop();
    probes_.waitForDone();
}

QString Updater::appDisplayName() const {
    if (info_.displayName) return *info_.displayName;
    if (info_.name) return *info_.name;
    return tr("This app");
}

QString Updater::appVersion() const {
    return info_.shortVersion.value_or(QString());
}

// 405 and 501 mean that the server does not take HEAD, not that the feed is missing, so they count
// as reachable. For example 204 is reachable, 410 is upToDate, and a 301 or 503 that arrives here
// is failed.
Updater::ProbeOutcome Updater::outcomeForStatus(long status) {
    if ((status >= 200 && status <= 299) || status == 405 || status == 501) return ProbeOutcome::reachable;
    if (status == 404 || status == 410) return ProbeOutcome::upToDate;
    return ProbeOutcome::failed;
}

void Updater::checkNow() {
    if (checking_) return;
    const auto feed = controller_->feedURL();
    if (!feed) {
        controller_->checkForUpdates();
        return;
    }
    checking_ = true;
    // The plain this is enough here, because probeFeed runs the callback only while the updater
    // still exists.
    probeFeed(*feed, [this](ProbeOutcome outcome) {
        checking_ = false;
        const QString name = appDisplayName();
        switch (outcome) {
            case ProbeOutcome::reachable:
                controller_->checkForUpdates();
                break;
            case ProbeOutcome::upToDate:
                // The three texts go in with one arg call, so a percent sign in the name is not
                // taken for a place marker.
                alerts_.showInfoAlert(
                    tr("You’re up to date"),
                    tr("%1 %2 is the newest version. %3 checks for updates on its own and will "
                       "let you know when there’s a new one.")
                        .arg(name, appVersion(), name));
                break;
            case ProbeOutcome::failed:
                alerts_.showInfoAlert(
                    tr("Couldn’t check for updates"),
                    tr("Check your internet connection and try again. %1 also checks on its "
                       "own about once a day.")
                        .arg(name));
                break;
        }
    });
}

void Updater::probeFeed(const QUrl& url, std::function<void(ProbeOutcome)> done) {
    HTTPRequest request;
    request.method = "HEAD";
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.idleTimeout = std::chrono::milliseconds(probeTimeoutMs);
    request.connectTimeout = std::chrono::milliseconds(probeTimeoutMs);
    // The pool thread works on its own copies of the transport, the request and the stop token,
    // and leaves the updater itself alone; the guard is only tested later, on the GUI thread.
    QPointer<Updater> guard(this);
    auto transport = transport_;
    probes_.start([guard, transport, request, stop = stop_.get_token(), done = std::move(done)] {
        ProbeOutcome outcome = ProbeOutcome::failed;
        try {
            outcome = outcomeForStatus(transport->data(request, stop).status);
        } catch (const std::exception&) {
            // A transport error, a time-out, an answer that is not HTTP, or the updater going.
        }
        // Posted to the application object, since the updater may be gone by the time the request
        // ends.
        QMetaObject::invokeMethod(
            qApp,
            [guard, done, outcome] {
                if (guard) done(outcome);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tolvane
