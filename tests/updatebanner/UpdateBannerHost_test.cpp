/*
 * Exercises the banner on real widgets: which window gets the bar, how it is placed and sized, and
 * what its buttons, shortcuts and notes popover do. Tests show an offer through a fresh
 * UpdateBanner, with a callback for the choice, and mostly inspect the bar reached through
 * banner->host(). Window activation comes through the event loop, so tests wait for it before they
 * compare. Two of them also save images in light and dark colours.
 */
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>

#include "FakeBadge.h"

#include "update/StandardUserDriver.h"
#include "updatebanner/BannerSlot.h"
#include "updatebanner/UpdateBanner.h"
#include "updatebanner/UpdateBannerHost.h"
#include "updatebanner/UpdateBannerView.h"
#include "updatebanner/WindowTracker.h"

using namespace updatebanner;

namespace {

// A window laid out as the program's windows are: a banner slot above the content.
class SlottedWindow : public QWidget {
public:
    // The slot is added without stretch and the content with 1, so the content gives up the height
    // the slot takes when a bar is shown.
    explicit SlottedWindow(const QString& name) {
        setObjectName(name);
        setWindowTitle(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        slot = new BannerSlot(this);
        layout->addWidget(slot);
        content = new QLabel(QStringLiteral("Content of %1").arg(name), this);
        content->setAlignment(Qt::AlignCenter);
        layout->addWidget(content, 1);
        resize(800, 500);
    }
    BannerSlot* slot;
    QLabel* content;
};

UpdateBanner::Offer offer(UpdateBannerStage stage = UpdateBannerStage::notDownloaded,
                          const QString& notes = QStringLiteral("• Faster start\n• Fewer crashes")) {
    return {QStringLiteral("Tolvane"),
            QStringLiteral("2.4"),
            QStringLiteral("2.3.1"),
            notes,
            QUrl(QStringLiteral("https://tolvane.org/releases/2.4")),
            stage};
}

QPalette palette(bool dark) {
    if (!dark) return QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7d, 0xe1));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa9, 0xff));
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    p.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x55));
    return p;
}

// Fails the running test if the image cannot be written. A failed QVERIFY returns from this helper
// only, so the caller goes on to its next line.
void save(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR));
    QVERIFY(widget->grab().save(QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR "/%1.png").arg(name)));
}

}  // namespace

class UpdateBannerHostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateBanner> banner;

private slots:
    // Runs once before all tests. The identifier set here is the value that marks a window as the
    // updater's own.
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        UpdateBannerHost::setUpdaterBundleIdentifier(QStringLiteral("org.tolvane.Updater"));
    }

    void init() { banner = std::make_unique<UpdateBanner>(std::make_unique<testsupport::FakeBadge>()); }
    // Qt Test calls this after a failed test too, so one that stops in its dark pass does not
    // leave dark colours to the next. Windows local to a test are already destroyed by now, before
    // the banner.
    void cleanup() {
        banner.reset();
        QApplication::setPalette(palette(false));
    }

    void barGoesToTheActiveEligibleWindowAndMovesWhenItHides() {
        SlottedWindow main(QStringLiteral("main")), settings(QStringLiteral("settings"));
        main.show();
        settings.show();
        QWidget small;  // too small to carry the bar
        small.resize(300, 150);
        small.show();
        QWidget updater;  // the updater's own window is never chosen
        // Large enough at 500 by 400, so the marker has to keep the bar away.
        updater.setProperty(tolvane::update::windowMarkerProperty, QStringLiteral("org.tolvane.Updater"));
        updater.resize(500, 400);
        updater.show();

        // The host orders windows by the activations the tracker has seen, so wait for each one
        // to reach it before activating the next; a busy machine delivers them late.
        for (QWidget* window : {static_cast<QWidget*>(&settings), static_cast<QWidget*>(&main), &updater}) {
            // The order is settings, main, updater, which leaves the updater's window most recent
            // and main next. With the updater's window ruled out, main has to win although it is
            // not active.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTRY_COMPARE(updatebanner::WindowTracker::instance().orderedWindows().value(0), window);
        }

        banner->show(offer(), [](UpdateBannerChoice) {});
        QCOMPARE(banner->host().window(), &main);
        QCOMPARE(banner->host().placement(), std::optional(UpdateBannerPlacement::titlebarAccessory));
        QVERIFY(main.slot->isVisible());
        QCOMPARE(main.slot->height(), banner->host().bar()->height());
        QVERIFY(main.slot->height() >= 30);

        main.hide();
        // Checked without waiting: the bar lets go of a hidden window at once, while the move to
        // the next window may need the event loop.
        QVERIFY(!banner->host().window());
        QTRY_COMPARE(banner->host().window(), &settings);

        settings.showMinimized();
        QTRY_VERIFY(banner->host().window() != &settings);
        // main is still hidden, so only the small window and the updater's are left, and neither
        // qualifies.
        QVERIFY(!banner->host().window());  // no other suitable window
        // The offer is still open, so the bar comes back without another show() once a suitable
        // window is active.
        main.show();
        main.activateWindow();
        QTRY_COMPARE(banner->host().window(), &main);

        banner->finish(UpdateBannerChoice::later);
        QVERIFY(!banner->host().window());
        QTRY_VERIFY(!main.slot->isVisible());
    }

    void framelessWindowsGetAnOverlay() {
        // Has neither a frame nor a BannerSlot, so the bar is laid over the top of the window
        // instead.
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        banner->show(offer(), [](UpdateBannerChoice) {});
        QCOMPARE(banner->host().placement(), std::optional(UpdateBannerPlacement::overlay));
        QWidget* bar = banner->host().bar();
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(bar->width(), 600);
        // The test gives the window no layout that could stretch the bar, so the overlay has to
        // follow the new width by itself, from 600 to 700.
        window.resize(700, 400);
        QCOMPARE(bar->width(), 700);
    }

    // The form number rises as the window gets tighter. Each width is above the 360 minimum, since
    // a narrower window would not be eligible for the bar.
    void titleFitsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("form");
        QTest::newRow("wide") << 1100 << 0;
        QTest::newRow("medium") << 620 << 1;
        QTest::newRow("narrow") << 420 << 2;
    }

    void titleFitsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, form);
        // Both palettes are tried for each width, which gives six images over the three rows, for
        // example update-bar-620-dark.
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palette(dark));
            SlottedWindow window(QStringLiteral("main"));
            window.resize(width, 220);
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            banner->show(offer(), [](UpdateBannerChoice) {});
            auto* view = qobject_cast<UpdateBannerView*>(banner->host().bar());
            QVERIFY(view);
            // Layout requests are posted events; handling them first gives the title its final
            // width before the form is read.
            QApplication::processEvents();
            QCOMPARE(view->title()->shownForm(), form);
            save(&window, QStringLiteral("update-bar-%1-%2").arg(width).arg(dark ? "dark" : "light"));
            banner->finish(UpdateBannerChoice::later);
        }
    }

    void buttonsHintsAndShortcuts() {
        SlottedWindow window(QStringLiteral("main"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QList<int> choices;
        banner->show(offer(UpdateBannerStage::installing), [&](UpdateBannerChoice c) { choices << int(c); });
        auto* view = qobject_cast<UpdateBannerView*>(banner->host().bar());
        // The installing stage has no skip action, so button() returns null for it.
        QVERIFY(!view->button(UpdateBannerAction::skip));
        QPushButton* install = view->button(UpdateBannerAction::install);
        QCOMPARE(install->text(), QStringLiteral("Restart to Update"));
        QCOMPARE(install->accessibleDescription(),
                 QStringLiteral("Downloads the update, then restarts Tolvane."));
        QCOMPARE(view->button(UpdateBannerAction::later)->accessibleDescription(),
                 QStringLiteral("Hides this until the next check."));
        QCOMPARE(view->button(UpdateBannerAction::whatsNew)->accessibleDescription(),
                 QStringLiteral("Shows what changed in version 2.4."));
        QCOMPARE(install->toolTip(),
                 QKeySequence(QStringLiteral("Ctrl+Alt+Shift+I")).toString(QKeySequence::NativeText));
        QCOMPARE(view->accessibleName(), QStringLiteral("Update available"));
        QCOMPARE(view->objectName(), QStringLiteral("UpdateBanner"));
        QCOMPARE(view->title()->accessibleName(),
                 QStringLiteral("Tolvane 2.4 is available You have version 2.3.1."));
        // Sent to the window and not to the bar, so the shortcut has to work without the bar
        // having the focus.
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(choices, QList<int>{int(UpdateBannerChoice::later)});

        // The choice above ended the offer, so the next shortcut needs a new one. This offer is in
        // the notDownloaded stage, which brings skip back.
        banner->show(offer(), [&](UpdateBannerChoice c) { choices << int(c); });
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(choices.last(), int(UpdateBannerChoice::skip));
        banner->show(offer(), [&](UpdateBannerChoice c) { choices << int(c); });
        QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(choices.last(), int(UpdateBannerChoice::install));
        // Three offers, three choices: a shortcut left over from an earlier bar would have added
        // more.
        QCOMPARE(choices.size(), 3);
    }

    void whatsNewOpensTheNotesOrTheirPage() {
        SlottedWindow window(QStringLiteral("main"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QList<int> choices;

        // Empty notes with an address: the page opens, no popover.
        banner->show(offer(UpdateBannerStage::notDownloaded, QString()),
                     [&](UpdateBannerChoice c) { choices << int(c); });
        auto* view = qobject_cast<UpdateBannerView*>(banner->host().bar());
        QList<QUrl> opened;
        // Takes the place of the view's opener: it keeps the address and returns true to report
        // success.
        view->openURL = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://tolvane.org/releases/2.4"))});
        QVERIFY(!view->showNotes());

        // Notes: the popover, whose Return installs.
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palette(dark));
            // Replaces an offer that is still open, so no finish() is needed in between.
            banner->show(offer(), [&](UpdateBannerChoice c) { choices << int(c); });
            view = qobject_cast<UpdateBannerView*>(banner->host().bar());
            view->button(UpdateBannerAction::whatsNew)->click();
            QVERIFY(view->showNotes());
            NotesPopover* popover = view->popover();
            QVERIFY(popover && popover->isVisible());
            QCOMPARE(popover->width(), 380);
            QVERIFY(popover->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly));
            QCOMPARE(popover->findChild<QLabel*>(QStringLiteral("notes"))->text(), offer().notes);
            save(popover, QStringLiteral("update-bar-popover-%1").arg(dark ? "dark" : "light"));
            // Escape closes only the popover; the offer stays open.
            QTest::keyClick(popover, Qt::Key_Escape);
            QTRY_VERIFY(!view->showNotes());
            QVERIFY(banner->offer());
        }
        view->button(UpdateBannerAction::whatsNew)->click();
        QTest::keyClick(view->popover(), Qt::Key_Return);
        // The single entry also proves that the replaced offers and the Escape presses reported no
        // choice.
        QCOMPARE(choices, QList<int>{int(UpdateBannerChoice::install)});
        QVERIFY(!banner->offer());
    }

    void viewShowsNothingWithoutAnOffer() {
        // Built straight on the banner and not fetched from the host, so it has to follow the
        // banner's offer by itself. title() is null while there is none.
        UpdateBannerView view(*banner);
        QVERIFY(!view.title());
        banner->attachesToWindows = false;
        banner->show(offer(UpdateBannerStage::notDownloaded, QString()), [](UpdateBannerChoice) {});
        QVERIFY(view.title());
        QVERIFY(view.button(UpdateBannerAction::whatsNew));  // the address alone counts as notes
        banner->finish(UpdateBannerChoice::later);
        // Read without waiting: the title is gone as soon as the offer ends.
        QVERIFY(!view.title());
    }
};

QTEST_MAIN(UpdateBannerHostTest)
#include "UpdateBannerHost_test.moc"
