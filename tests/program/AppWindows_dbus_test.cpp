// The program's own start-up in this process, in folders of its own on the test's private session
// bus, kept off the internet: its catalog is fresh, the directory it tells of plays is on loopback,
// and the favourite's stream and logo are a silent loopback server and a logo already on disk.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

#include "LoopbackServer.h"
#include "app/App.h"
#include "app/AppModel.h"
#include "app/views/nowplaying/BigNowPlayingView.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/shell/TrayIcon.h"
#include "app/views/shell/TrayPanel.h"
#include "app/views/shell/Updater.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/StationIconWidget.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"
#include "support/GrabSheet.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using Kind = Player::State::Kind;

namespace {

const QString logoAddress = QStringLiteral("https://logo.example/favourite.png");

QWidget* topLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name) return widget;
    return nullptr;
}

}  // namespace

class AppWindowsTest : public QObject {
    Q_OBJECT

public:
    explicit AppWindowsTest(QString home) : home_(std::move(home)) {}

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        // A stream that never answers: a start stays connecting.
        stream_.routes().Get("/live",
                             [this](const httplib::Request&, httplib::Response&) { stream_.stall(); });
        stream_.start();

        const Station favourite = testStation({.id = "fav",
                                               .name = "Favourite FM",
                                               .url = stream_.url("/live"),
                                               .favicon = logoAddress.toStdString(),
                                               .lastCheckOK = true});
        Library library;
        library.favorites.push_back(Favorite{favourite, std::nullopt, {}});
        QVERIFY(!LibraryStore((home_ + "/data/Tolvane/library.json").toStdString()).save(library));
        QVERIFY(!CatalogStore((home_ + "/cache/Tolvane/catalog.json").toStdString(), std::nullopt)
                     .save(Catalog({favourite}, tolvane::now(), Catalog::Source::directory)));
        // The logo cache's file for the address, so the logo needs no network.
        QImage logo(64, 64, QImage::Format_RGB32);
        logo.fill(Qt::red);
        const QString logos = home_ + "/cache/Tolvane/logos";
        QVERIFY(QDir().mkpath(logos));
        QVERIFY(logo.save(logos + "/" +
                          QCryptographicHash::hash(logoAddress.toUtf8(), QCryptographicHash::Sha256).toHex() +
                          ".png"));

        app_ = std::make_unique<App>();
        QVERIFY(app_->start());
        QVERIFY(QTest::qWaitForWindowExposed(&app_->mainWindow()));
    }

    void cleanupTestCase() {
        app_.reset();
        stream_.stop();
    }

    // The program's icon comes to its windows once the main window is on screen.
    void theWindowsCarryTheProgramsIcon() {
        QTRY_VERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!app_->mainWindow().windowIcon().isNull());
        QWindow* handle = app_->mainWindow().windowHandle();
        QVERIFY(handle && !handle->icon().isNull());
    }

    // Ctrl+P in each window of the program, one after another, plays and pauses the favourite.
    void everyWindowTakesTheMenusShortcuts() {
        AppModel& model = app_->model();
        Player& player = model.player();
        // A toggle either starts the station again or pauses it; a stream that fails by itself
        // does neither.
        const auto toggles = [&](QWidget* window) {
            const int64_t generation = player.generation();
            const bool wasPaused = player.state().kind == Kind::paused;
            QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
            return QTest::qWaitFor([&] {
                return player.generation() > generation ||
                       (!wasPaused && player.state().kind == Kind::paused);
            });
        };
        const auto activate = [](QWidget* window) {
            window->activateWindow();
            return QTest::qWaitForWindowActive(window);
        };

        QVERIFY(activate(&app_->mainWindow()));
        QVERIFY(toggles(&app_->mainWindow()));
        QCOMPARE(player.station()->id, std::string("fav"));

        model.openBigMode();
        QWidget* nowPlaying = topLevel("nowplaying");
        QVERIFY(nowPlaying && activate(nowPlaying));
        QVERIFY(toggles(nowPlaying));

        model.openSettings("general");
        QWidget* settings = topLevel("settings");
        QVERIFY(settings && activate(settings));
        QVERIFY(toggles(settings));

        // The tray's panel is a popup: it takes the keys while it is open.
        TrayPanel& panel = app_->tray().panel();
        panel.showNear(QRect(200, 10, 16, 16));
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(toggles(&panel));
        panel.hide();
    }

    // The big window shows the station's logo from the main window's cache, and opening it again
    // brings it back full screen or maximised as the user left it.
    void theBigWindowShowsTheLogoAndKeepsItsState() {
        AppModel& model = app_->model();
        if (!model.player().station()) model.play(model.library().favorites.front().station);
        model.openBigMode();
        QWidget* window = topLevel("nowplaying");
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        StationIconWidget* icon = nullptr;
        for (StationIconWidget* candidate : window->findChildren<StationIconWidget*>())
            if (candidate->side() == 84) icon = candidate;
        QVERIFY(icon);
        QCOMPARE(icon->station().id, std::string("fav"));
        icon->repaint();
        QTRY_COMPARE(icon->logoOpacity(), 1.0);
        window->resize(BigNowPlayingView::defaultWidth, BigNowPlayingView::defaultHeight);
        QVERIFY(grabs::saveLightAndDark(*window, "app-nowplaying-logo-default"));
        window->resize(BigNowPlayingView::minimumWidth, BigNowPlayingView::minimumHeight);
        QVERIFY(grabs::saveLightAndDark(*window, "app-nowplaying-logo-minimum"));

        struct Case {
            const char* name;
            Qt::WindowStates set;
            bool close;  // closed rather than left open
            Qt::WindowStates expected;
        };
        const Case cases[] = {
            {"full screen, closed", Qt::WindowFullScreen, true, Qt::WindowFullScreen},
            {"maximised, closed", Qt::WindowMaximized, true, Qt::WindowMaximized},
            {"full screen, minimised", Qt::WindowFullScreen | Qt::WindowMinimized, false,
             Qt::WindowFullScreen},
            {"maximised, minimised", Qt::WindowMaximized | Qt::WindowMinimized, false, Qt::WindowMaximized},
        };
        for (const Case& c : cases) {
            window->setWindowState(c.set);
            window->show();
            if (c.close) window->close();
            model.openBigMode();
            QVERIFY2(window->isVisible(), c.name);
            QVERIFY2(window->windowState() == c.expected, c.name);
        }
        window->setWindowState(Qt::WindowNoState);
    }

    // Last: the program's end. The shared updater the launch made goes with the App, which owns
    // the settings and desktop services it was given.
    void theAppsEndReleasesTheSharedUpdater() {
        QVERIFY(Updater::sharedExists());
        app_.reset();
        QVERIFY(!Updater::sharedExists());
    }

private:
    QString home_;
    testing::LoopbackServer stream_{testing::LoopbackServer::Scheme::http};
    std::unique_ptr<App> app_;
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* folder : {"data/Tolvane", "cache/Tolvane", "config", "run"})
        QDir(home.path()).mkpath(folder);
    QFile::setPermissions(home.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Before anything reads them: settings, library, catalog and logos all go to the temporary folder.
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
    qputenv("TOLVANE_DIRECTORY", "127.0.0.1");
    qputenv("GST_REGISTRY_FORK", "no");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setOrganizationName(QStringLiteral("Tolvane"));
    AppWindowsTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "AppWindows_dbus_test.moc"
