/*
 * Drives the tray icon against a model from ViewRig and checks what the user would notice: the
 * symbol, whether the icon is shown, and where a click leads. Player states are brought about
 * through the model and through the rig's reports, then read back from the icon. Clicks are
 * simulated with activate(), which opens the panel once content is set and calls the main-window
 * callback before that. Finally the panel and icon are saved as images in both palettes.
 */
#include <QLabel>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QtTest>

#include "app/TrayIcon.h"
#include "app/TrayPanel.h"
#include "app/views/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// A stand-in for the mini player, the size of one.
QWidget* content(const QString& text) {
    // Created without a parent; the caller hands it on to setContent().
    auto* widget = new QWidget;
    widget->setFixedSize(320, 120);
    auto* layout = new QVBoxLayout(widget);
    auto* label = new QLabel(text, widget);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return widget;
}

}  // namespace

class TrayIconTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the test slots, so they start without animations and with the
    // light palette.
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void iconFollowsThePlayer() {
        ViewRig rig;
        AppModel& m = rig.make();
        TrayIcon tray(m, {});
        QCOMPARE(tray.symbol(), QString("radio"));
        QCOMPARE(tray.icon().toolTip(), QString("Tolvane"));
        QVERIFY(!tray.icon().icon().isNull());
        m.play(m.catalog().stations[0]);  // connecting
        QCOMPARE(tray.symbol(), QString("dot.radiowaves.left.and.right"));
        rig.reportPlaying();
        QCOMPARE(tray.symbol(), QString("dot.radiowaves.left.and.right"));
        // The name is also kept as a property on the tray icon, because a QIcon does not tell
        // which symbol it was made from.
        QCOMPARE(tray.icon().property("symbol").toString(), tray.symbol());
        m.togglePlay();  // paused
        QCOMPARE(tray.symbol(), QString("radio"));
        // Resuming shows the active symbol at once, before the rig reports that sound is playing.
        m.togglePlay();
        QCOMPARE(tray.symbol(), QString("dot.radiowaves.left.and.right"));
        rig.reportFailed();
        QCOMPARE(tray.symbol(), QString("radio"));
        m.play(m.catalog().stations[1]);
        // Stopped while still connecting, as nothing reported playing for this station.
        m.player().stop();
        QCOMPARE(tray.symbol(), QString("radio"));
    }

    void insertedWhileTheSettingIsOn() {
        ViewRig rig;
        AppModel& m = rig.make();
        // Set before the icon is constructed, so this covers the initial state; the later calls
        // cover changes while it exists.
        m.setShowMenuBarIcon(true);
        TrayIcon tray(m, {});
        QVERIFY(tray.icon().isVisible());
        m.setShowMenuBarIcon(false);
        QVERIFY(!tray.icon().isVisible());
        m.setShowMenuBarIcon(true);
        QVERIFY(tray.icon().isVisible());
    }

    void clickOpensThePanelOrTheMainWindow() {
        ViewRig rig;
        AppModel& m = rig.make();
        int mainOpened = 0;
        TrayIcon tray(m, [&] { ++mainOpened; });
        TrayPanel& panel = tray.panel();
        QVERIFY(panel.property("tolvanePanel").toBool());
        QVERIFY(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(panel.accessibleName(), QString("Tolvane"));

        tray.activate();  // no mini player yet
        QCOMPARE(mainOpened, 1);
        QVERIFY(!panel.isVisible());

        // QPointer turns null when its widget is destroyed, which makes the deletion visible. The
        // check follows directly, so the old content must be gone by the time setContent()
        // returns.
        QPointer<QWidget> first = content("first");
        tray.setContent(first);
        tray.setContent(content("mini player"));
        QVERIFY(!first);  // replaced contents go
        tray.activate();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(mainOpened, 1);
        QVERIFY(panel.screen()->availableGeometry().contains(panel.frameGeometry()));
        tray.activate();
        QVERIFY(!panel.isVisible());
        tray.activate();  // the click that closed it must not open it again at once
        QVERIFY(!panel.isVisible());
        // Long enough for the block on reopening to run out; a block of 300 ms or more would fail
        // the next check.
        QTest::qWait(300);
        tray.activate();
        QVERIFY(panel.isVisible());
        panel.hide();
    }

    void panelGrabs() {
        for (const bool dark : {false, true}) {
            // The palette is set before the rig and the icon are built, so that they are created
            // under it.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            ViewRig rig;
            AppModel& m = rig.make();
            TrayIcon tray(m, {});
            tray.setContent(content(QStringLiteral("Mini player")));
            // A made-up icon position at the top of the screen, 22 pixels square, takes the place
            // of a real tray.
            tray.panel().showNear(QRect(600, 0, 22, 22));
            QVERIFY(QTest::qWaitForWindowExposed(&tray.panel()));
            QVERIFY(grabs::save(tray.panel(), dark ? "tray-panel-dark.png" : "tray-panel-light.png"));
            QVERIFY(grabs::save(tray.icon().icon().pixmap(64, 64).toImage(),
                                dark ? "tray-icon-dark.png" : "tray-icon-light.png"));
            tray.panel().hide();
        }
        // Puts back the palette from initTestCase() for whatever runs next.
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(TrayIconTest)
#include "TrayIcon_test.moc"
