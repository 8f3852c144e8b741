#pragma once

#include <QObject>
#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "app/AppModel.h"

namespace tolvane {

class BigNowPlayingView;
class DesktopServices;
class LastWindowRule;
class MainWindow;
class MprisService;
class QtDesktopServices;
class QtSaveDialog;
class QtSettingsStore;
class SettingsWindow;
class WindowRegistry;
class SignalBridge;
class SingleInstance;
class TrayIcon;

// The application object: one model for the life of the process, the main window, the desktop's
// media controls, one process per user, and the library written whenever the program ends normally.
class App : public QObject {
    Q_OBJECT

public:
    App();
    ~App() override;

    // The stations being read, and the setting the read counts its overview for, which start()
    // gives it once the settings are open.
    struct CatalogReading {
        AppModel::CatalogLoad read;
        // After the read, so that a reading let go breaks the promise before its thread is joined.
        std::promise<bool> hideExplicit;
    };

    // Starts reading the stations; may run before the QApplication exists, so the read overlaps
    // the toolkit's start too.
    static CatalogReading readCatalog();

    // False when another process of the user's runs already; it was asked to raise its window.
    // `catalog`: the read readCatalog() started; none starts one here.
    bool start(CatalogReading catalog = {});
    AppModel& model() { return *model_; }
    MainWindow& mainWindow() { return *window_; }
    // The tray's icon; its panel takes the mini player.
    TrayIcon& tray() { return *tray_; }

    static QString dataFolder();

private:
    void terminate();

    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<DesktopServices> desktop_;
    std::unique_ptr<QtSaveDialog> saveDialog_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MprisService> mpris_;
    std::unique_ptr<WindowRegistry> windows_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<BigNowPlayingView> nowPlaying_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<LastWindowRule> lastWindow_;
    std::unique_ptr<SignalBridge> signals_;
    bool terminated_ = false;
    // The session bus's connection made aside at the start; joined first when the App goes.
    std::jthread sessionBus_;
};

// Ends the process once the application object is gone, skipping the toolkit's and the
// libraries' global teardown, which takes a second or more. The App's end has stopped and joined
// the threads of everything it owns (the catalog reader, the session bus's connection, the logo
// loads, the updater's transfers, the directory client, the model's reads); what may still run
// holds only its own state: the media engine's thread, blocked on a sound server that does not
// answer, and the app list's refresh, which its package lets run on. Everything the user keeps
// was written when the application ended.
[[noreturn]] void endProcess(int exitCode);

}  // namespace tolvane
