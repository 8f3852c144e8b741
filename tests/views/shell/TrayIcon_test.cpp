/*
 * Drives a TrayIcon through a model, its menu and direct activate() calls, and reads back the
 * symbol, icon, actions and panel. A ViewRig makes the AppModel and plays the part of the stream,
 * reporting playing or failed, so the changes of picture follow from the model. No tray is needed,
 * since activate() stands for the click and showNear() for the place of the icon. The cases run
 * with animations off and the light Fusion look; panelGrabs switches palettes and puts the light
 * one back at its end.
 */
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QtTest>

#include "app/views/shell/TrayIcon.h"
#include "app/views/shell/TrayPanel.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// A stand-in for the mini player, the size of one.
QWidget* content(const QString& text) {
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
    void initTestCase() {
        // The tests read isVisible() straight after activate(), without waiting for a transition.
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void iconFollowsThePlayer() {
        ViewRig rig;
        AppModel& m = rig.make();
        TrayIcon tray(m, {});
        QCOMPARE(tray.symbol(), QString("radio"));
        QCOMPARE(tray.image().name(), QString("tolvane-radio"));
        // The symbol changes on the request to play, before the stream reports anything;
        // reportPlaying() then leaves it as it is.
        m.play(m.catalog().stations[0]);  // connecting
        QCOMPARE(tray.symbol(), QString("dot.radiowaves.left.and.right"));
        QCOMPARE(tray.image().name(), QString("tolvane"));
        rig.reportPlaying();
        QCOMPARE(tray.symbol(), QString("dot.radiowaves.left.and.right"));
        m.togglePlay();  // paused
        QCOMPARE(tray.symbol(), QString("radio"));
        m.togglePlay();
        QCOMPARE(tray.symbol(), QString("dot.radiowaves.left.and.right"));
        rig.reportFailed();
        QCOMPARE(tray.symbol(), QString("radio"));
        m.play(m.catalog().stations[1]);
        // Stops the player directly instead of going through the model; the tray must follow that
        // path too.
        m.player().stop();
        QCOMPARE(tray.symbol(), QString("radio"));
        QCOMPARE(tray.image().name(), QString("tolvane-radio"));
    }

    // Each picture is a theme icon the program installs, drawn by the program in every size a
    // tray asks for, and readable on a light panel and on a dark one.
    void thePictureIsANamedIconThatReadsOnAnyPanel_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("installed");
        QTest::newRow("idle") << "radio"
                              << "desktop/tolvane-radio.svg";
        QTest::newRow("playing") << "dot.radiowaves.left.and.right"
                                 << "desktop/tolvane.svg";
    }

    void thePictureIsANamedIconThatReadsOnAnyPanel() {
        QFETCH(QString, symbol);
        QFETCH(QString, installed);
        const QIcon icon = TrayIcon::iconFor(symbol);
        // The theme name has to equal the file name without its suffix: desktop/tolvane-radio.svg
        // must go with an icon named tolvane-radio.
        QCOMPARE(icon.name(), QFileInfo(installed).baseName());
        QVERIFY(QFileInfo::exists(QStringLiteral(TOLVANE_SOURCE_DIR "/") + installed));
        QCOMPARE(icon.availableSizes().size(), 6);
        for (const QSize size : icon.availableSizes()) {
            const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), size);
            for (const QColor panel :
                 {QColor(Qt::white), QColor(0xf0, 0xf0, 0xf0), QColor(0x20, 0x20, 0x20), QColor(Qt::black)}) {
                // The share of the picture that stands out from the panel, as a person sees it.
                QImage onPanel(size, QImage::Format_ARGB32);
                // A pixel counts when its grey differs by more than 60 from the panel's. On the
                // 0x20 panel, grey 32, it needs a grey of 93 or more; on the 0xf0 panel, grey 240,
                // it needs 179 or less. Transparent pixels keep the panel's colour and so do not
                // count.
                onPanel.fill(panel);
                // The temporary painter ends with this statement, so the drawing is finished
                // before the pixels are read.
                QPainter(&onPanel).drawImage(0, 0, image);
                int standingOut = 0;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        if (std::abs(qGray(onPanel.pixel(x, y)) - qGray(panel.rgb())) > 60) ++standingOut;
                // More than half must stand out, in whole numbers: a 22 by 22 picture has 484
                // pixels, so 243 pass and 242 do not.
                QVERIFY2(standingOut * 2 > size.width() * size.height(),
                         qPrintable(QStringLiteral("%1 px on %2: %3 pixels stand out")
                                        .arg(size.width())
                                        .arg(panel.name())
                                        .arg(standingOut)));
            }
        }
    }

    // Without a tray (as here, offscreen) there is no icon to make, and Qt is not asked for one.
    void withoutATrayNoIconAndNoWarning() {
        // Static because a message handler is a plain function pointer, so the lambda can capture
        // nothing.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg) warnings << text;
            });
        {
            // The inner scope destroys the tray and the rig while the handler is still installed,
            // so warnings from their destructors are caught too.
            ViewRig rig;
            AppModel& m = rig.make();
            m.setShowMenuBarIcon(true);
            TrayIcon tray(m, {});
            QVERIFY(!TrayIcon::available());
            QVERIFY(!tray.icon());
            QCoreApplication::processEvents();
        }
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void theMenuOpensTheMainWindowOrQuits() {
        ViewRig rig;
        AppModel& m = rig.make();
        int mainOpened = 0;
        TrayIcon tray(m, [&] { ++mainOpened; });
        QStringList texts;
        for (const QAction* action : tray.menu().actions()) texts << action->text();
        QCOMPARE(texts, QStringList({"Open Tolvane", "Quit"}));
        tray.menu().actions().at(0)->trigger();
        QCOMPARE(mainOpened, 1);
        QVERIFY(!tray.panel().isVisible());
        // Quitting ends the application's event loop.
        QTimer::singleShot(0, &tray, [&] { tray.menu().actions().at(1)->trigger(); });
        // Ends the loop with code 2 if Quit does nothing, so the test fails after ten seconds
        // instead of hanging. The quit itself is queued because it has an effect only once exec()
        // is running.
        QTimer::singleShot(10000, &tray, [] { QCoreApplication::exit(2); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(mainOpened, 1);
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

        // The guarded pointer turns null when the widget is destroyed. No events are processed
        // before the check below, so setContent() must have deleted the old widget by the time it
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
        // Two calls in a row close the panel and leave it closed; after the wait of 300 ms the
        // next call opens it. The time in which activate() is ignored must therefore stay below
        // that wait.
        tray.activate();  // the click that closed it must not open it again at once
        QVERIFY(!panel.isVisible());
        QTest::qWait(300);
        tray.activate();
        QVERIFY(panel.isVisible());
        panel.hide();
    }

    void panelGrabs() {
        for (const bool dark : {false, true}) {
            // The palette is set before the tray and its content are made, so they start out with
            // the colours of this round.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            ViewRig rig;
            AppModel& m = rig.make();
            TrayIcon tray(m, {});
            tray.setContent(content(QStringLiteral("Mini player")));
            tray.panel().showNear(QRect(600, 0, 22, 22));
            QVERIFY(QTest::qWaitForWindowExposed(&tray.panel()));
            QVERIFY(grabs::save(tray.panel(), dark ? "tray-panel-dark.png" : "tray-panel-light.png"));
            QVERIFY(grabs::save(tray.image().pixmap(64, 64).toImage(),
                                dark ? "tray-icon-dark.png" : "tray-icon-light.png"));
            tray.panel().hide();
        }
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(TrayIconTest)
#include "TrayIcon_test.moc"
