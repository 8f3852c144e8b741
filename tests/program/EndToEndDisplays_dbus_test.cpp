// The real program on the display servers of a desktop: X11 (Xvfb) and Wayland (Weston, as a
// window of an Xvfb of its own). It starts, lists its stations, read over AT-SPI as a screen reader
// reads them, is painted on the screen, and ends on SIGTERM having written the library.

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

#include "support/Accessibility.h"
#include "support/GrabSheet.h"
#include "support/ProgramLaunch.h"
#include "support/VirtualDisplay.h"

namespace atspi = testpeers::atspi;

namespace {

const QSize screenSize(1280, 800);

// How many pixels differ between two grabs of a display.
int changedPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) return -1;
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
    return changed;
}

QString ending(const QProcess& program) {
    return program.exitStatus() == QProcess::CrashExit
               ? QStringLiteral("the program crashed (signal %1)").arg(program.exitCode())
               : QStringLiteral("the program exited with status %1").arg(program.exitCode());
}

}  // namespace

class EndToEndDisplaysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(atspi::accessibilityBus().isConnected());
    }

    void theProgramShowsItsStationsAndEndsOnSIGTERM_data() {
        QTest::addColumn<QString>("platform");
        QTest::newRow("X11") << "xcb";
        QTest::newRow("Wayland") << "wayland";
    }
    void theProgramShowsItsStationsAndEndsOnSIGTERM() {
        QFETCH(QString, platform);
        testpeers::VirtualDisplay display(screenSize);
        QVERIFY2(display.missing.isEmpty(), qPrintable("cannot start " + display.missing));
        std::unique_ptr<testpeers::Weston> weston;
        if (platform == "wayland") {
            weston = std::make_unique<testpeers::Weston>(display, screenSize);
            QVERIFY2(weston->missing.isEmpty(), qPrintable("cannot start " + weston->missing));
        }
        QImage empty;
        QTRY_VERIFY_WITH_TIMEOUT(!(empty = display.screenshot()).isNull(), 10000);

        testpeers::ProgramLaunch launch;
        launch.env.insert("QT_QPA_PLATFORM", platform);
        launch.env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        launch.env.insert("DISPLAY", QString::fromStdString(display.name));
        // The program's runtime folder is its own, so it is given the compositor's socket by path.
        if (weston)
            launch.env.insert("WAYLAND_DISPLAY", weston->socket);
        else
            launch.env.remove("WAYLAND_DISPLAY");
        QProcess& program = launch.start();
        QVERIFY(program.waitForStarted());

        QDeadlineTimer deadline(60000);
        const auto application = atspi::waitForApplication(program, deadline);
        QVERIFY2(program.state() == QProcess::Running, qPrintable(ending(program)));
        QVERIFY2(application, "the program never joined the accessibility bus");
        // The launch's catalog lists one station.
        const auto table = atspi::waitForTable(*application, "Stations", 1, deadline);
        QVERIFY2(table, "the program shows no station table");
        QCOMPARE(table->rows, 1);
        const QStringList cells = atspi::rowNames(table->node, 0);
        QVERIFY2(cells.contains("One FM"), qPrintable(cells.join(" | ")));

        // The window is painted where the display showed nothing of it before.
        QImage screen;
        while ((screen = display.screenshot()).isNull() || changedPixels(empty, screen) < 300 * 200) {
            QVERIFY2(!deadline.hasExpired(), "the window was never painted");
            QTest::qWait(200);
        }
        QTest::qWait(500);
        QVERIFY(grabs::save(display.screenshot(), "program-" + platform + ".png"));

        const QString library = launch.dataFolder() + "/library.json";
        QVERIFY(!QFileInfo::exists(library));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo(library).size() > 0);
    }
};

QTEST_GUILESS_MAIN(EndToEndDisplaysTest)
#include "EndToEndDisplays_dbus_test.moc"
