#include "app/App.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QLocale>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "app/AppModel.h"
#include "app/QtSettingsStore.h"
#include "app/Resources.h"
#include "app/WindowRegistry.h"
#include "app/views/nowplaying/BigNowPlayingView.h"
#include "app/views/nowplaying/MiniPlayerView.h"
#include "app/views/settings/SettingsWindow.h"
#include "app/views/shell/AppCommands.h"
#include "app/views/shell/LastWindowRule.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/shell/TrayIcon.h"
#include "app/views/shell/TrayPanel.h"
#include "app/views/shell/Updater.h"
#include "kit/directory/HTTPTransport.h"
#include "kit/station/ContentFilter.h"
#include "platform/desktop/QtDesktopServices.h"
#include "platform/desktop/QtSaveDialog.h"
#include "platform/instance/SingleInstance.h"
#include "platform/location/GeoClueLocationSource.h"
#include "platform/media/GstModule.h"
#include "platform/mpris/MprisService.h"
#include "platform/musicsearch/ITunesMusicSearch.h"
#include "platform/session/SignalBridge.h"

namespace tolvane {

App::App() = default;

App::~App() {
    // The media controls go before the model's player: it must stop publishing to them first.
    if (model_) model_->player().setMediaControls(nullptr);
    // The shared updater keeps the settings and the desktop services; it goes, its transfers
    // joined, before they do.
    Updater::release();
}

namespace {

// The icon theme's, else the one beside the program's resources in the build tree.
QIcon programIcon() {
    const QString name = QStringLiteral("tolvane");
    const QString beside = resourceDir() + QStringLiteral("/../icons/hicolor/scalable/apps/tolvane.svg");
    return QIcon::fromTheme(name, QFileInfo::exists(beside) ? QIcon(beside) : QIcon());
}

// One directory server named outright, asked instead of those the directory's DNS name lists.
class NamedServer : public ServerResolver {
public:
    explicit NamedServer(std::string name) : name_(std::move(name)) {}
    std::vector<std::string> resolve() override { return {name_}; }

private:
    std::string name_;
};

// Runs a task once, on the next turn of the event loop after the first of `types` reaches `watched`.
class OnceAtEvent : public QObject {
public:
    OnceAtEvent(QObject& watched, std::initializer_list<QEvent::Type> types, std::function<void()> task)
        : QObject(&watched), types_(types), task_(std::move(task)) {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (task_ && std::find(types_.begin(), types_.end(), event->type()) != types_.end()) {
            QTimer::singleShot(0, std::move(task_));
            task_ = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::vector<QEvent::Type> types_;
    std::function<void()> task_;
};

// Loading the player's plugins and the HTTP module competes with building and painting the window
// for the disk, the processor and the dynamic loader's lock, so it waits for the first frame, or a
// while at most. A request made before then waits for the HTTP module; a play loads the player's
// plugins itself.
constexpr int warmUpLatestMilliseconds = 2000;

bool loadedAfterFirstFrame = false;

// Runs once, after the first frame or at the latest time, whichever comes first.
void loadAfterFirstFrame() {
    if (std::exchange(loadedAfterFirstFrame, true)) return;
    GstModuleEngine::startWarmUp();
    CurlTransport::loadAside();
    // Finding the program's icon in the icon theme, reading it and drawing it at every size the window
    // manager takes costs the interface ~13 ms; the windows get it on the turn after the first frame.
    QTimer::singleShot(0, qApp, [] { QApplication::setWindowIcon(programIcon()); });
}

// The bundled stations, read when there is no catalog of the user's yet.
std::optional<std::string> snapshotURL() {
    const QString snapshot = resourcePath(QStringLiteral("stations.json"));
    if (snapshot.isEmpty()) return std::nullopt;
    return snapshot.toStdString();
}

}  // namespace

QString App::dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolvane");
}

App::CatalogReading App::readCatalog() {
    CatalogReading reading;
    reading.read = AppModel::readCatalogAside({}, snapshotURL(), reading.hideExplicit.get_future().share());
    return reading;
}

bool App::start(CatalogReading catalog) {
    instance_ = std::make_unique<SingleInstance>(dataFolder() + QStringLiteral("/tolvane.lock"));
    // A process that an update started waits for the one it replaces to end. When another
    // process runs, it was asked to come forward.
    const bool successor = qEnvironmentVariableIsSet(SingleInstance::successorVariable);
    qunsetenv(SingleInstance::successorVariable);
    if (!(successor ? instance_->claimWhenReleased(SingleInstance::successorPatience) : instance_->claim()))
        return false;

    // The stations are read and decoded while the services and windows are built; they are in
    // before any window is shown.
    if (!catalog.read.valid()) catalog = readCatalog();
    // Connecting to the session bus takes a few round trips; it is made aside while the services
    // and windows are built, and those that use the bus find it ready or wait for it.
    sessionBus_ = std::jthread([] { (void)QDBusConnection::sessionBus(); });

    // The desktop entry's name, so the desktop matches windows and tray to the program.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));

    // The window's requests wait for the HTTP module, which is loaded after its first frame.
    if (!loadedAfterFirstFrame)
        CurlTransport::holdLoadUntilAside(std::chrono::milliseconds(warmUpLatestMilliseconds));
    settings_ = std::make_unique<QtSettingsStore>();
    catalog.hideExplicit.set_value(ContentFilter::load(*settings_).hideExplicit);
    AppModel::Services services;
    services.settings = settings_.get();
    GstMediaEngine::Options engineOptions;
    engineOptions.warmUpAtOnce = false;
    services.engine = std::make_unique<GstModuleEngine>(engineOptions);
    desktop_ = std::make_unique<QtDesktopServices>();
    services.desktop = desktop_.get();
    // TOLVANE_DIRECTORY names the directory server to ask; the end-to-end test keeps the program
    // on loopback with it.
    if (const QString server = qEnvironmentVariable("TOLVANE_DIRECTORY"); !server.isEmpty())
        services.resolver = std::make_shared<NamedServer>(server.toStdString());
    services.location = std::make_unique<GeoClueLocationSource>();
    const QLocale::Territory territory = QLocale::system().territory();
    services.musicSearch = std::make_unique<ITunesMusicSearch>(
        std::make_shared<CurlTransport>(), territory == QLocale::AnyTerritory
                                               ? std::string()
                                               : QLocale::territoryToCode(territory).toStdString());
    saveDialog_ = std::make_unique<QtSaveDialog>();
    services.saveDialog = saveDialog_.get();
    services.catalogLoad = std::move(catalog.read);
    model_ = std::make_unique<AppModel>(true, false, snapshotURL(), std::move(services));

    mpris_ = std::make_unique<MprisService>();
    model_->player().setMediaControls(mpris_.get());
    mpris_->registerOnSessionBus();

    windows_ = std::make_unique<WindowRegistry>();
    settingsWindow_ = std::make_unique<SettingsWindow>(*model_, desktop_.get());
    window_ = std::make_unique<MainWindow>(*model_, *windows_);
    // The menu bar is the main window's; its shortcuts serve every window of the program.
    auto* commands =
        new AppCommands(*model_, *window_->menuBar(), AppCommands::programHooks(*windows_, desktop_.get()));
    windows_->add(WindowRegistry::settings, [this, commands] {
        settingsWindow_->open();
        commands->serve(*settingsWindow_->view());
    });
    windows_->add(WindowRegistry::main, [this] {
        window_->show();
        window_->raise();
        window_->activateWindow();
    });
    windows_->add(WindowRegistry::nowPlaying, [this, commands] {
        BigNowPlayingView::open(nowPlaying_, *model_, &window_->logos());
        commands->serve(*nowPlaying_);
    });
    // The tray and the answer to a second launch are set up while the stations may still be on their
    // way too; both act only once the event loop runs.
    instance_->listen([this](const QString& activationToken) {
        SingleInstance::withActivationToken(activationToken,
                                            [this] { windows_->open(WindowRegistry::main); });
    });
    tray_ = std::make_unique<TrayIcon>(*model_, [this] { windows_->open(WindowRegistry::main); });
    tray_->setContent(new MiniPlayerView(*model_, *windows_, &window_->logos()));
    commands->serve(tray_->panel());
    // The native window and the layout are made while the stations may still be on their way;
    // showing then maps what is ready.
    window_->ensurePolished();
    (void)window_->winId();
    if (QLayout* layout = window_->layout()) layout->activate();
    model_->takeCatalogLoad();
    window_->show();
    // The window is painted while its first expose event is handled.
    if (QWindow* handle = window_->windowHandle())
        new OnceAtEvent(*handle, {QEvent::Expose}, &loadAfterFirstFrame);
    QTimer::singleShot(warmUpLatestMilliseconds, qApp, &loadAfterFirstFrame);
    // A window left alone goes without the stream plugins; a user who clicks or types in any of the
    // program's windows is picking a station, and the first start finds them loaded.
    new OnceAtEvent(*qApp, {QEvent::MouseButtonPress, QEvent::KeyPress}, &GstModuleEngine::startStreamWarmUp);
    QApplication::setQuitOnLastWindowClosed(false);
    lastWindow_ = std::make_unique<LastWindowRule>(model_.get(), &TrayIcon::available,
                                                   [] { QCoreApplication::quit(); });

    // Every normal end runs terminate() once: quitting, a signal, or the session ending. SIGHUP
    // comes when the terminal that started the program closes.
    signals_ = std::make_unique<SignalBridge>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP, SIGQUIT});
    connect(signals_.get(), &SignalBridge::received, qApp, [] { QCoreApplication::quit(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &App::terminate);
    // The session may end the process without a quit, so the library is written when it asks.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { model_->saveLibraryNow(); });

    // Launching has finished: the update layer starts now, once.
    Updater::launched(model_ != nullptr,
                      {settings_.get(), desktop_.get(),
                       QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/Tolvane/updates")});
    return true;
}

void endProcess(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void App::terminate() {
    if (terminated_) return;
    terminated_ = true;
    model_->saveLibraryNow();
    settings_->sync();
    // No streaming thread may outlive what it calls into.
    model_->player().stop();
}

}  // namespace tolvane
