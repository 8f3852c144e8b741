// The program's own start-up in this process, in folders of its own on the test's private session
// bus, kept off the internet: its catalog is fresh, the directory it tells of plays is on loopback,
// and the favourite's stream is a silent loopback server.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "LoopbackServer.h"
#include "app/App.h"
#include "app/AppModel.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "app/TrayPanel.h"
#include "app/views/Animations.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using Kind = Player::State::Kind;

namespace {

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

        const Station favourite = testStation(
            {.id = "fav", .name = "Favourite FM", .url = stream_.url("/live"), .lastCheckOK = true});
        Library library;
        library.favorites.push_back(Favorite{favourite, std::nullopt, {}});
        QVERIFY(!LibraryStore((home_ + "/data/Tolvane/library.json").toStdString()).save(library));
        QVERIFY(!CatalogStore((home_ + "/cache/Tolvane/catalog.json").toStdString(), std::nullopt)
                     .save(Catalog({favourite}, tolvane::now(), Catalog::Source::directory)));

        app_ = std::make_unique<App>();
        QVERIFY(app_->start());
        QVERIFY(QTest::qWaitForWindowExposed(&app_->mainWindow()));
    }

    void cleanupTestCase() {
        app_.reset();
        stream_.stop();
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
