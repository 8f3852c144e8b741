// The tray icon in a real tray: a virtual X display with trayer as the tray host, both started here.

#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

#include "app/views/shell/TrayIcon.h"
#include "app/views/shell/TrayPanel.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"
#include "support/VirtualDisplay.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// Global because main must create it before the application and destroy it afterwards, while the
// tests click through it.
std::unique_ptr<testpeers::VirtualDisplay> display;

// The bounds of what differs from the first pixel of `area`.
QRect drawnArea(const QImage& image, const QRect& area) {
    // The first pixel must be bare background, or everything else would count as drawn. An area of
    // one colour gives an empty rectangle, which callers read as "no icon".
    const QRgb background = image.pixel(area.topLeft());
    QRect drawn;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background) drawn |= QRect(x, y, 1, 1);
    return drawn;
}

}  // namespace

// The tests judge the tray by pixels grabbed from the whole screen, since the icon is displayed by
// another process. The strip covers x 680 to 799 and y 0 to 27, which holds only for the
// 800-pixel-wide display made in main.
class TrayHostTest : public QObject {
    Q_OBJECT

    // The tray strip is trayer's, at the top right; the icon is what is drawn in it.
    const QRect strip{800 - 120, 0, 120, 28};

    // Where the icon shows in the tray, once it does.
    QRect shownIcon(const QString& grab) {
        // Looks up to 50 times, 100 ms apart, and returns an empty rectangle if no icon appears.
        // The last grab is saved even then, so a failure leaves a picture.
        QRect at;
        QImage screen;
        for (int i = 0; i < 50 && at.isEmpty(); ++i) {
            QTest::qWait(100);
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            at = drawnArea(screen, strip);
        }
        if (!grab.isEmpty()) grabs::save(screen, grab);
        return at;
    }

private slots:
    void initTestCase() {
        // A machine without the needed programs skips all the tests here instead of failing them.
        if (!display || !display->missing.isEmpty())
            QSKIP(qPrintable("cannot start " + (display ? display->missing : QStringLiteral("the display"))));
        // The tray host starts on its own and may announce itself late.
        QTRY_VERIFY_WITH_TIMEOUT(TrayIcon::available(), 10000);
    }

    void iconShowsInTheTrayAndOpensThePanel() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setShowMenuBarIcon(true);
        int mainOpened = 0;
        TrayIcon tray(m, [&] { ++mainOpened; });
        QVERIFY(tray.icon());
        auto* player = new QLabel(QStringLiteral("Mini player"));
        player->setFixedSize(300, 110);
        player->setAlignment(Qt::AlignCenter);
        tray.setContent(player);
        const QRect at = shownIcon(QStringLiteral("tray-host.png"));
        // A few stray pixels do not count as an icon.
        QVERIFY2(at.width() >= 8 && at.height() >= 8, "the tray shows no icon");
        QVERIFY(strip.contains(at));

        // The click is made on the display at screen coordinates, so it reaches the icon by way of
        // the tray and not by a direct call.
        QVERIFY(display->click(at.center()));
        QTRY_VERIFY_WITH_TIMEOUT(tray.panel().isVisible(), 5000);
        QCOMPARE(mainOpened, 0);
        // A visible panel may not be painted yet, so the grab waits a little.
        QTest::qWait(200);
        QVERIFY(
            grabs::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "tray-host-panel.png"));
        // Under the icon, on the screen.
        QVERIFY(tray.panel().geometry().top() >= at.bottom());
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(tray.panel().geometry()));
        tray.panel().hide();
    }

    void theOtherButtonShowsTheMenuNotThePanel() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setShowMenuBarIcon(true);
        int mainOpened = 0;
        TrayIcon tray(m, [&] { ++mainOpened; });
        tray.setContent(new QLabel(QStringLiteral("Mini player")));
        const QRect at = shownIcon(QString());
        QVERIFY(!at.isEmpty());
        // Button 3 is the right mouse button in X.
        QVERIFY(display->click(at.center(), 3));
        QTRY_VERIFY_WITH_TIMEOUT(tray.menu().isVisible(), 5000);
        QVERIFY(!tray.panel().isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&tray.menu()));
        QTest::qWait(300);
        QVERIFY(grabs::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "tray-host-menu.png"));
        QStringList texts;
        for (const QAction* action : tray.menu().actions()) texts << action->text();
        QCOMPARE(texts, QStringList({"Open Tolvane", "Quit"}));
        // The first entry, by a click on it.
        const QRect first = tray.menu().actionGeometry(tray.menu().actions().first());
        QVERIFY(display->click(tray.menu().mapToGlobal(first.center())));
        // The count shows that the entry ran the callback given to the tray icon.
        QTRY_COMPARE_WITH_TIMEOUT(mainOpened, 1, 5000);
        QTRY_VERIFY(!tray.menu().isVisible());
        QVERIFY(!tray.panel().isVisible());
    }

    void theIconIsInTheTrayWhileTheSettingIsOn() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setShowMenuBarIcon(true);
        TrayIcon tray(m, {});
        QVERIFY(tray.icon() && tray.icon()->isVisible());
        QVERIFY(!shownIcon(QString()).isEmpty());
        m.setShowMenuBarIcon(false);
        // The icon object follows the setting at once, but the tray repaints in its own time, so
        // the pixels are waited for.
        QVERIFY(!tray.icon()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            drawnArea(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), strip).isEmpty(), 5000);
        m.setShowMenuBarIcon(true);
        QVERIFY(tray.icon()->isVisible());
        // The strip was seen empty in between, so what is found now cannot be left over from the
        // first icon.
        QVERIFY(!shownIcon(QString()).isEmpty());
    }
};

// The display must exist before the application connects to it.
int main(int argc, char* argv[]) {
    display = std::make_unique<testpeers::VirtualDisplay>(QSize(800, 600), true);
    // Without a display the default platform stays in use, and initTestCase then skips.
    if (display->missing.isEmpty()) qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        // The inner block destroys the application, and with it the connection to the X server,
        // before the display is shut down below.
        QApplication app(argc, argv);
        grabs::useFusion(grabs::lightPalette());
        TrayHostTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.reset();
    return result;
}

#include "TrayHost_test.moc"
