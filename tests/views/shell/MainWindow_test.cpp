/*
 * Shows the main window over a model with a small catalog and checks that it follows the model:
 * title, page, notice bar, sheets, palette overlay and theme all change through model setters, and
 * closing or dismissing something in the window must write back to the model. Requests for other
 * windows go through a WindowRegistry that only records ids. Most tests use the Shell fixture;
 * those that must change the model before the window exists, or control when it is shown, build
 * the parts themselves.
 */
#include <QtTest/qtestspontaneevent.h>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include "app/Resources.h"
#include "app/WindowRegistry.h"
#include "app/views/sheets/NameSheet.h"
#include "app/views/sheets/NoticeBar.h"
#include "app/views/sheets/SheetPresenter.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/sidebar/Sidebar.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/OffscreenScreen.h"
#include "support/ViewRig.h"
#include "updatebanner/BannerSlot.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

struct Opened {
    QStringList ids;
    WindowRegistry registry;
    // Each opener adds its own id to the list in place of opening a window. The openers hold this,
    // so an Opened must not be copied or moved.
    Opened() {
        for (const QString& id : {WindowRegistry::settings, WindowRegistry::nowPlaying})
            registry.add(id, [this, id] { ids << id; });
    }
};

// The main window over a model with a small catalog, on screen.
struct Shell {
    // The order of the members matters: the window takes the model and the registry by reference,
    // so it is built last and therefore destroyed first.
    ViewRig rig;
    AppModel& m = rig.make();
    Opened opened;
    MainWindow window{m, opened.registry};

    Shell() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Reads the empty-list title of the current page, whether or not the label is on screen. The page
// must contain such a label, so this is for the list page and not for sections with a screen of
// their own.
QString shownTitle(MainWindow& w) {
    auto* stack = w.findChild<QStackedWidget*>("sectionStack");
    return stack->currentWidget()->findChild<QLabel*>("emptyTitle")->text();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void opensWithTitleSizesAndSlots() {
        Shell shell;
        MainWindow& window = shell.window;
        QCOMPARE(window.windowTitle(), QStringLiteral("All Stations"));
        QCOMPARE(window.objectName(), QStringLiteral("main"));
        QCOMPARE(window.minimumSize(), QSize(980, 600));
        QCOMPARE(window.size(), QSize(1280, 820));
        auto* splitter = window.findChild<QSplitter*>("mainSplitter");
        // The starting width of 230 lies between the sidebar's limits of 200 and 320, so the
        // splitter can give it exactly.
        QCOMPARE(splitter->sizes().first(), 230);
        QCOMPARE(window.sidebar().minimumWidth(), 200);
        QCOMPARE(window.sidebar().maximumWidth(), 320);
        // The update bar's place comes first.
        QVERIFY(
            qobject_cast<updatebanner::BannerSlot*>(window.centralWidget()->layout()->itemAt(0)->widget()));
        QVERIFY(!window.findChild<NoticeBar*>()->isVisible());
        // Asks for less than the minimum on purpose: the window has to stop at 980 by 600.
        window.resize(200, 100);
        QVERIFY(window.width() >= 980 && window.height() >= 600);
    }

    void findsTheStationSnapshot() {
        const QString path = tolvane::resourcePath(QStringLiteral("stations.json"));
        QVERIFY2(!path.isEmpty(), qPrintable(tolvane::resourceDir()));
        // The size check tells the full snapshot from an empty or cut-down file. A resource that
        // does not exist must give an empty path, which is what callers can test for.
        QVERIFY(QFileInfo(path).size() > 1000000);
        QVERIFY(tolvane::resourcePath(QStringLiteral("no-such-resource.json")).isEmpty());
    }

    void titleAndContentFollowTheSection() {
        Shell shell;
        AppModel& m = shell.m;
        MainWindow& window = shell.window;
        QCOMPARE(shownTitle(window), QString("No stations match"));
        auto* stack = window.findChild<QStackedWidget*>("sectionStack");
        // Remembered to show that the favourites folder and Popular Now reuse this very page
        // instead of building another.
        QWidget* listPage = stack->currentWidget();

        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Rock & Roll"); });
        m.selectSection(Section::favorites(folder));
        QCOMPARE(window.windowTitle(), QString("Rock & Roll"));
        QCOMPARE(stack->currentWidget(), listPage);
        QCOMPARE(shownTitle(window), QString("No favorites here yet"));
        // Renaming the folder on display must change the title although the section stays the
        // same.
        m.editLibrary([&](Library& lib) { lib.renameFolder(folder, "Blues"); });
        QCOMPARE(window.windowTitle(), QString("Blues"));

        m.selectSection(Section::hidden());
        QCOMPARE(shownTitle(window), QString("No hidden stations"));
        m.selectSection(Section::recents());
        QCOMPARE(shownTitle(window), QString("Stations you play show up here"));

        // Discover, Map and History get a screen of their own, made anew on each visit.
        m.selectSection(Section::discover());
        QWidget* discover = stack->currentWidget();
        QVERIFY(discover != listPage);
        QCOMPARE(window.windowTitle(), QString("Discover"));
        m.selectSection(Section::history());
        // The page is deleted some time after it is left. QPointer turns null when that happens,
        // and since the deletion may wait for the event loop, the check at the end has to retry.
        QPointer<QWidget> history = stack->currentWidget();
        QVERIFY(history != discover && history != listPage);
        m.selectSection(Section::popular());
        QCOMPARE(stack->currentWidget(), listPage);
        QTRY_VERIFY(history.isNull());
    }

    void noticeBarShowsAndDismissClearsIt() {
        Shell shell;
        AppModel& m = shell.m;
        MainWindow& window = shell.window;
        auto* bar = window.findChild<NoticeBar*>("noticeBar");
        m.setNotice("Couldn't play <b>Rock & Roll</b>");
        QVERIFY(bar->isVisible());
        auto* text = bar->findChild<QLabel*>("noticeText");
        QCOMPARE(text->text(), QString("Couldn't play <b>Rock & Roll</b>"));
        // Station names come from outside and may contain tags or ampersands; as plain text they
        // appear exactly as written.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        auto* dismiss = bar->findChild<QToolButton*>("noticeDismiss");
        QCOMPARE(dismiss->accessibleName(), QString("Dismiss"));
        QCOMPARE(dismiss->property("symbol").toString(), QString("xmark"));
        // Taken after the notice is set and just before the click, so the comparison sees only
        // what dismissing does to the timers.
        const size_t armed = shell.rig.timers.armedCount();
        dismiss->click();
        QVERIFY(!m.notice());
        QVERIFY(!bar->isVisible());
        QCOMPARE(shell.rig.timers.armedCount(), armed);  // the model's timer is left alone
        // Dismissing hides the bar for that notice only; the next one has to bring it back.
        m.postNotice("Again");
        QVERIFY(bar->isVisible());
    }

    void aLongNoticeWrapsAndTheSidebarKeepsItsWidth() {
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            for (const QSize size : {QSize(MainWindow::minimumWidth, MainWindow::minimumHeight),
                                     QSize(MainWindow::defaultWidth, MainWindow::defaultHeight)}) {
                // A fresh window for each palette and size, so no width or wrapping carries over
                // from the previous pass.
                Shell shell;
                MainWindow& window = shell.window;
                window.resize(size);
                auto* splitter = window.findChild<QSplitter*>("mainSplitter");
                QTRY_COMPARE(window.size(), size);
                // Checked before the notice too, so that a wrong width afterwards can be put down
                // to the long text.
                QCOMPARE(splitter->sizes().first(), MainWindow::sidebarWidth);
                const QString name =
                    "Radio Paradiso Internazionale Classica Jazz e Musica Leggera dal Mondo Intero 24 Ore";
                shell.m.setNotice(QStringLiteral("%1 didn’t play twice in a row, so it’s hidden. Hidden "
                                                 "Stations in the sidebar brings it back.")
                                      .arg(name)
                                      .toStdString());
                auto* text = window.findChild<QLabel*>("noticeText");
                QTRY_VERIFY(text->isVisible() && text->width() > 0);
                QCoreApplication::processEvents();
                QCOMPARE(splitter->sizes().first(), MainWindow::sidebarWidth);
                QCOMPARE(window.sidebar().width(), MainWindow::sidebarWidth);
                // Every word shows: wrapped at the label's width, its lines fit the label.
                const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 10000),
                                                                      Qt::TextWordWrap, text->text());
                // The text was measured in a box as wide as the label and 10000 high, so only the
                // width limits it. A result wider than the label means a single word did not fit;
                // one that is taller means lines are cut off.
                QVERIFY2(needed.width() <= text->width(), qPrintable(QString::number(text->width())));
                QVERIFY2(needed.height() <= text->height(),
                         qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(text->height())));
                QVERIFY(grabs::save(window, QStringLiteral("main-window-long-notice-%1x%2-%3.png")
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(dark ? "dark" : "light")));
            }
        }
        grabs::useFusion(grabs::lightPalette());
    }

    void typingDownAndReturnPlaysTheFirstListedStation() {
        Shell shell;
        AppModel& m = shell.m;
        shell.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell.window));
        auto* field = shell.window.findChild<QLineEdit*>("searchField");
        // A station selected before the search hides it.
        m.setSelection({"s5"});
        field->setFocus();
        QTest::keyClicks(field, "Station 3");
        QCOMPARE(m.results().size(), size_t(1));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(shell.rig.startedURLs().empty());
        // Down picks the first result and hands the keyboard to the list, where Return plays it.
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(m.selection(), AppModel::StationIDs({"s3"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("stationTable"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Only s3 may have started, and only once: the list of started addresses would also show a
        // station played by the earlier Return.
        QTRY_COMPARE(shell.rig.startedURLs(), std::vector<std::string>({"https://stream.example/s3"}));
    }

    void countersOpenWindowsForLaterChangesOnly() {
        ViewRig rig;
        AppModel& m = rig.make();
        // Both counters are raised before the window exists. The window must take these values as
        // its starting point and not as requests to open something.
        m.setSettingsRequest(3);
        m.setBigModeRequest(2);
        Opened opened;
        MainWindow window(m, opened.registry);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(opened.ids.isEmpty());
        m.setSettingsRequest(4);
        QCOMPARE(opened.ids, QStringList({"settings"}));
        m.setBigModeRequest(3);
        // Every further rise opens the window again, so two rises give "nowplaying" twice.
        m.setBigModeRequest(4);
        QCOMPARE(opened.ids, QStringList({"settings", "nowplaying", "nowplaying"}));
    }

    void aStaleCatalogIsRefreshedWhenTheWindowComesOnScreen() {
        ViewRig rig;
        AppModel& m = rig.make();
        Opened opened;
        {
            // Fetched a day ago: nothing to do.
            m.setCatalog(ViewRig::smallCatalog(12, Date(std::chrono::seconds(1'700'000'000 - 86'400))));
            // Lives in its own block, so this window is gone before the older catalog is set and
            // cannot be the one that starts the refresh.
            MainWindow window(m, opened.registry);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(!m.refreshing());
        }
        // Eight days back instead of one. The age limit lies somewhere between the two; this test
        // does not fix where.
        m.setCatalog(ViewRig::smallCatalog(12, Date(std::chrono::seconds(1'700'000'000 - 8 * 86'400))));
        MainWindow window(m, opened.registry);
        // Un-minimising is a spontaneous show and does not count.
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        qApp->notify(&window, &restored);  // sendEvent would clear the flag
        QVERIFY(!m.refreshing());
        // A show from the program itself does count, and the refresh has begun by the time show()
        // returns, so no waiting is needed.
        window.show();
        QVERIFY(m.refreshing());
    }

    void paletteOverlayCoversTheWindowAndAClickClosesIt() {
        Shell shell;
        AppModel& m = shell.m;
        MainWindow& window = shell.window;
        auto* overlay = window.findChild<QWidget*>("paletteOverlay");
        QVERIFY(!overlay->isVisible());
        m.setShowPalette(true);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), window.centralWidget()->rect());
        // The point is 20 pixels from the left edge, well inside the sidebar's width. The overlay
        // takes the click and closes the palette through the model.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 300));  // over the sidebar
        QVERIFY(!m.showPalette());
        QVERIFY(!overlay->isVisible());
    }

    void sheetsFollowTheModelAndAReplacementKeepsTheNewKind() {
        Shell shell;
        AppModel& m = shell.m;
        MainWindow& window = shell.window;
        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Jazz"); });

        m.setSheet(SheetKind::newFolder({}));
        // Held by QPointer because replacing the sheet destroys this one later, and the test waits
        // for that moment.
        QPointer<NameSheet> first = window.sheets().current();
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QString("New Folder"));

        m.setSheet(SheetKind::renameFolder(folder));
        NameSheet* second = window.sheets().current();
        QVERIFY(second && second != first);
        QCOMPARE(second->windowTitle(), QString("Rename Folder"));
        QCOMPARE(second->findChild<QLineEdit*>("nameField")->text(), QString("Jazz"));
        QTRY_VERIFY(first.isNull());
        // Checked after the old sheet is gone. If its closing cleared the model's sheet as an
        // ordinary close does, the new kind would be lost here.
        QCOMPARE(m.sheet(), std::optional(SheetKind::renameFolder(folder)));

        // A new folder for other stations keeps the sheet and files those stations.
        m.setSheet(SheetKind::newFolder({}));
        NameSheet* third = window.sheets().current();
        m.setSheet(SheetKind::newFolder({"s4"}));
        QCOMPARE(window.sheets().current(), third);
        third->findChild<QLineEdit*>("nameField")->setText("Four");
        // Return accepts the sheet: the model's sheet is cleared, and the new folder must hold s4
        // from the second request, not the empty list the sheet was opened with.
        QTest::keyClick(third->findChild<QLineEdit*>("nameField"), Qt::Key_Return);
        QVERIFY(!m.sheet());
        QCOMPARE(m.library().folders.back().name, std::string("Four"));
        QCOMPARE(m.library().favoritesInFolder(m.library().folders.back().id).size(), size_t(1));

        m.setSheet(SheetKind::saveCollection());
        // Cancelling clears the model's sheet as well but saves nothing.
        window.sheets().current()->reject();
        QVERIFY(!m.sheet());
        QVERIFY(m.library().collections.empty());
    }

    void themeRetintsTheWindow() {
        ViewRig rig;
        AppModel& m = rig.make();
        Opened opened;
        MainWindow window(m, opened.registry);
        // Two themes in turn, so a highlight colour that happens to match one of them from the
        // start cannot pass the test.
        m.setTheme(Theme::forest);
        QCOMPARE(window.palette().color(QPalette::Highlight), Theme(Theme::forest).accent());
        m.setTheme(Theme::ocean);
        QCOMPARE(window.palette().color(QPalette::Highlight), Theme(Theme::ocean).accent());
    }

    void grabsInBothPalettesAndSizes() {
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            const QString scheme = dark ? "dark" : "light";
            ViewRig rig;
            AppModel& m = rig.make();
            Uuid folder;
            m.editLibrary([&](Library& lib) {
                // The folder has to exist before s1 can be filed in it. s2 goes in without a
                // folder, so it should be missing from the folder's list in the second picture.
                folder = lib.createFolder("Rock & Roll");
                lib.addFavorite(*m.stationForID("s1"), folder, m.clock().now());
                lib.addFavorite(*m.stationForID("s2"), std::nullopt, m.clock().now());
            });
            Opened opened;
            MainWindow window(m, opened.registry);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(grabs::save(window, QString("main-window-default-%1.png").arg(scheme)));
            m.setNotice("Couldn't reach the station directory.");
            m.selectSection(Section::favorites(folder));
            QVERIFY(grabs::save(window, QString("main-window-notice-%1.png").arg(scheme)));
            window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
            // Lets the layout settle at the new size before the picture is taken.
            QTest::qWait(10);
            QVERIFY(grabs::save(window, QString("main-window-minimum-%1.png").arg(scheme)));
        }
        // Leaves the light palette in place again for whatever runs next.
        grabs::useFusion(grabs::lightPalette());
    }
};

// A screen with room for the window at its default size.
TOLVANE_TEST_MAIN_ON_SCREEN(MainWindowTest, 1920, 1200)
#include "MainWindow_test.moc"
