/*
 * Drives the command palette inside a real main window: it opens the palette through the model,
 * sends keys and clicks, then checks the rows, the selection, the focus and the state the model
 * ends in. Every test builds its own Shell, so only the animation, locale and style settings carry
 * over between tests. The free helpers find child widgets by object name and read rows through the
 * list model's roles, so they depend on both. Closing the palette hides it at once but destroys it
 * later, from the event loop, so a pointer kept across a close has to be a QPointer.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QtTest>

#include "app/WindowRegistry.h"
#include "app/views/palette/CommandPalette.h"
#include "app/views/palette/PaletteListModel.h"
#include "app/views/palette/PaletteOverlay.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ModelRig.h"
#include "support/Stations.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using testpeers::ModelRig;
using testpeers::rankedStation;

namespace {

// Sixteen stations carry the "jazz" tag and one of them, "jfm", becomes a favourite in Shell. The
// other fifteen are more than the twelve station rows a query shows, so a search for "jazz" makes
// a list long enough to scroll.
Catalog sampleCatalog(const Date& fetched) {
    std::vector<Station> stations{
        rankedStation("jfm", "Jazz FM", {"jazz", "swing", "bebop"}, "GB", "", 900),
        rankedStation("kj", "KJazz 88.1", {"jazz", "blues"}, "US", "", 700),
        rankedStation("sjr", "Smooth Jazz Radio", {"jazz", "smooth jazz"}, "US", "", 500),
        rankedStation("fip", "Radio Jazz Paris", {"jazz", "french"}, "FR", "", 650),
        rankedStation("rock", "Rock Antenne", {"rock", "metal", "80s"}, "DE", "", 800),
        rankedStation("news", "World News 24", {"news", "talk"}, "GB", "", 300),
        rankedStation("lofi", "Lofi Study Beats", {"lo-fi", "study", "chillout"}, "NL", "", 950),
        rankedStation("bare", "Plain Signal", {}, "", "", 10),
    };
    // These names begin with "jazz", which ranks them ahead of "KJazz 88.1" although their 1 to 12
    // clicks are far fewer than its 700.
    for (int i = 1; i <= 12; ++i)
        stations.push_back(rankedStation("j" + std::to_string(i), "Jazz Corner " + std::to_string(i),
                                         {"jazz"}, "IT", "", i));
    return Catalog(std::move(stations), fetched, Catalog::Source::directory);
}

// The main window over a model with a small catalog and a few favourites, on screen and active.
struct Shell {
    // The order of the members matters. The reference below is bound by a call on the rig, so the
    // rig comes first, and destruction runs in reverse, so the window goes while the registry and
    // the model are still there.
    ModelRig rig;
    AppModel& m = rig.make(false);
    WindowRegistry registry;
    std::unique_ptr<MainWindow> window;

    // The catalog has to be set before the favourites are added, because each one is looked up by
    // id and the result is dereferenced. An id used here must therefore exist in sampleCatalog().
    // The order of the ids is also the order of the first three palette rows. Waiting for the
    // window to become active is needed for the tests that check keyboard focus.
    Shell() {
        m.setCatalog(sampleCatalog(rig.clock.now()));
        m.rebuildIndex();
        m.editLibrary([&](Library& lib) {
            for (const char* id : {"lofi", "jfm", "news"})
                lib.addFavorite(*m.stationForID(id), std::nullopt, rig.clock.now());
        });
        window = std::make_unique<MainWindow>(m, registry);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // The palette is expected to exist as soon as the model call returns, so callers use the
    // pointer straight away. After a close, call this again to get the new palette instead of
    // keeping the old pointer.
    CommandPalette* open() {
        m.setShowPalette(true);
        return palette();
    }
    CommandPalette* palette() const { return overlay()->commandPalette(); }
    // The overlay is there whether or not the palette is open, which lets a test ask for its
    // visibility after a close. Before the first opening palette() returns null.
    PaletteOverlay* overlay() const { return window->findChild<PaletteOverlay*>("paletteOverlay"); }
};

QLineEdit* field(CommandPalette* p) {
    return p->findChild<QLineEdit*>("paletteField");
}
QListView* list(CommandPalette* p) {
    return p->findChild<QListView*>("paletteList");
}
// Reads the ids from the model behind the list, so rows scrolled out of sight are included.
QStringList shownIds(CommandPalette* p) {
    QStringList ids;
    const QAbstractItemModel* rows = list(p)->model();
    for (int r = 0; r < rows->rowCount(); ++r)
        ids << rows->index(r, 0).data(PaletteListModel::ItemIdRole).toString();
    return ids;
}
// Returns the row whose IsSelectedRole is true, -1 if there is none and -2 if there are several.
// Comparing the result with a row number therefore also proves that no second row is marked.
int selectedRow(CommandPalette* p) {
    const QAbstractItemModel* rows = list(p)->model();
    int selected = -1;
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->index(r, 0).data(PaletteListModel::IsSelectedRole).toBool()) {
            if (selected != -1) return -2;  // never two
            selected = r;
        }
    return selected;
}
// The keys go to the line edit, not to the list, because that is where the focus stays while the
// palette is open. The field is looked up again for each press, so the palette has to exist
// through the whole run.
void press(CommandPalette* p, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(field(p), key);
}

}  // namespace

class CommandPaletteTest : public QObject {
    Q_OBJECT

private slots:
    // Without animations a test can check a state right after the call that causes it. The fixed
    // locale and style keep texts and pictures independent of the machine's own settings.
    void initTestCase() {
        Animations::setEnabled(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        grabs::useFusion(grabs::lightPalette());
    }

    void opensFocusedOnTheStartListAndTypingSelectsTheFirstRow() {
        Shell shell;
        QVERIFY(!shell.palette());
        CommandPalette* p = shell.open();
        QVERIFY(p && p->isVisible());
        QCOMPARE(p->parentWidget(), shell.overlay());
        QCOMPARE(p->width(), CommandPalette::panelWidth);
        QCOMPARE(p->y(), PaletteOverlay::paletteTop);
        QCOMPARE(p->x(), (shell.overlay()->width() - CommandPalette::panelWidth) / 2);
        // Focus may arrive only once events are processed, so this check retries, while the
        // geometry above has to be right at once.
        QTRY_VERIFY(field(p)->hasFocus());
        QCOMPARE(field(p)->placeholderText(), QString("Play a station, open a mood, sort, filter…"));
        QStringList start{"fav-lofi", "fav-jfm", "fav-news"};
        start << "c-play"
              << "c-next"
              << "c-prev"
              << "c-big"
              << "c-all"
              << "c-pop"
              << "c-disc"
              << "c-map"
              << "c-fav"
              << "c-rec"
              << "c-hist";
        QCOMPARE(shownIds(p), start);
        QCOMPARE(selectedRow(p), 0);
        QVERIFY(list(p)->height() <= CommandPalette::listMaxHeight);

        // Leaves row 0 first. Otherwise the return to row 0 caused by typing could not be told
        // from a selection that had not moved.
        press(p, Qt::Key_Down, 2);
        QCOMPARE(selectedRow(p), 2);
        QTest::keyClicks(field(p), "jazz");  // typed with the keyboard, no click needed
        QCOMPARE(p->index(), 0);
        QCOMPARE(selectedRow(p), 0);
        QCOMPARE(shownIds(p).first(), QString("tag-jazz"));
        QCOMPARE(shownIds(p).size(), CommandPalette::items(shell.m, "jazz").size());
    }

    // The query leaves three rows, 0 to 2. Five presses of Down stop at 2, one Up gives 1, three
    // more stop at 0, and the last Down selects row 1, "c-save", which is why Return is expected
    // to ask for the saveCollection sheet.
    void arrowsStopAtTheEndsAndReturnRunsTheSelectedRowAfterClosing() {
        Shell shell;
        CommandPalette* p = shell.open();
        QTest::keyClicks(field(p), "ctrl+shift+");
        QCOMPARE(shownIds(p), (QStringList{"c-big", "c-save", "c-folder"}));
        press(p, Qt::Key_Down, 5);
        QCOMPARE(selectedRow(p), 2);
        press(p, Qt::Key_Up);
        QCOMPARE(selectedRow(p), 1);
        press(p, Qt::Key_Up, 3);
        QCOMPARE(selectedRow(p), 0);
        press(p, Qt::Key_Down);

        QPointer<CommandPalette> closing = p;
        // Starts as true so that the check fails both when the signal does not come and when it
        // comes with the palette still open.
        bool openWhenRun = true;
        connect(&shell.m, &AppModel::sheetChanged, this, [&] { openWhenRun = shell.m.showPalette(); });
        press(p, Qt::Key_Return);
        QCOMPARE(shell.m.sheet(), std::optional(SheetKind::saveCollection()));
        QVERIFY(!openWhenRun);
        QVERIFY(!shell.m.showPalette());
        QVERIFY(!shell.overlay()->isVisible());
        QTRY_VERIFY(closing.isNull());  // destroyed later, not inside its own key handler
    }

    // With no rows, Return, Enter and the arrows must neither close the palette nor move the index
    // away from 0, and the typed text must stay as it is.
    void emptyListShowsNothingMatchesAndOnlyEscapeCloses() {
        Shell shell;
        CommandPalette* p = shell.open();
        QTest::keyClicks(field(p), "zzqx");
        auto* empty = p->findChild<QLabel*>("paletteEmpty");
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QString("Nothing matches"));
        QVERIFY(!list(p)->isVisible());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter}) press(p, key);
        QVERIFY(shell.m.showPalette());
        QCOMPARE(p->index(), 0);
        QCOMPARE(field(p)->text(), QString("zzqx"));
        press(p, Qt::Key_Escape);
        QVERIFY(!shell.m.showPalette());
    }

    // Row 4 would start a favourite if it ran: three favourites take rows 0 to 2 and "c-play"
    // takes row 3. An empty player and no started address show that Escape dropped it.
    void escapeClosesWithoutRunningTheSelectedRow() {
        Shell shell;
        CommandPalette* p = shell.open();
        press(p, Qt::Key_Down, 4);  // "Next Favorite"
        press(p, Qt::Key_Escape);
        QVERIFY(!shell.m.showPalette());
        QVERIFY(!shell.m.player().station());
        QVERIFY(shell.rig.startedURLs().empty());
    }

    void theKeyboardStaysInThePaletteWhileItIsOpen() {
        Shell shell;
        CommandPalette* p = shell.open();
        QCOMPARE(QApplication::focusWidget(), field(p));
        // Tab, Shift+Tab and the "Find Stations" request leave the focus where it is.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), field(p));
        }
        // The request is a counter, so raising it by one makes a new request whatever its value
        // was.
        shell.m.setSearchFocusRequest(shell.m.searchFocusRequest() + 1);
        QCOMPARE(QApplication::focusWidget(), field(p));
        // So typing and Escape still reach the palette.
        QTest::keyClicks(QApplication::focusWidget(), "rock");
        QCOMPARE(p->query(), QString("rock"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!shell.m.showPalette());
        // Once it is closed the request reaches the search field again.
        shell.m.setSearchFocusRequest(shell.m.searchFocusRequest() + 1);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("searchField"));
    }

    void aClickSelectsAndRunsTheRowWithThePaletteClosed() {
        Shell shell;
        CommandPalette* p = shell.open();
        bool openWhenRun = true;
        connect(&shell.m, &AppModel::sectionChanged, this, [&] { openWhenRun = shell.m.showPalette(); });
        // The fourth row below the favourites: Go to All Stations would not change the section, so
        // Go to Discover.
        const int row = shownIds(p).indexOf("c-disc");
        QListView* view = list(p);
        // visualRect() gives viewport coordinates, so the click has to be sent to the viewport and
        // not to the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
        QCOMPARE(shell.m.section(), Section::discover());
        QVERIFY(!openWhenRun);
        QVERIFY(!shell.m.showPalette());

        // A click at a row's outer margin runs it too.
        p = shell.open();
        // Two pixels from the left edge is still inside the row's rectangle. Row 0 is the first
        // favourite, so the click has to start "lofi".
        const QRect first = list(p)->visualRect(list(p)->model()->index(0, 0));
        QTest::mouseClick(list(p)->viewport(), Qt::LeftButton, {},
                          QPoint(first.left() + 2, first.center().y()));
        QCOMPARE(shell.m.player().station()->id, std::string("lofi"));
    }

    // Clicks on the panel or its children must not fall through to the overlay behind them.
    // Comparing the pointer at the end also rules out a palette that was closed and built again in
    // between.
    void theDimLayerClosesAndThePanelDoesNot() {
        Shell shell;
        CommandPalette* p = shell.open();
        // The header, the divider and the empty state are all part of the panel.
        QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(300, 4));
        QTest::mouseClick(p->findChild<QWidget*>("paletteSymbol"), Qt::LeftButton);
        QTest::keyClicks(field(p), "zzqx");
        QTest::mouseClick(p->findChild<QLabel*>("paletteEmpty"), Qt::LeftButton);
        QVERIFY(shell.m.showPalette());
        QCOMPARE(shell.palette(), p);

        // The panel is centred near the top, so a point ten pixels from the lower left corner of
        // the overlay lies on the dim layer.
        QTest::mouseClick(shell.overlay(), Qt::LeftButton, {}, QPoint(10, shell.overlay()->height() - 10));
        QVERIFY(!shell.m.showPalette());
    }

    // Opening again makes a new widget, so neither the query nor the index survives. The first
    // palette has to be gone before the second opens, or the check on the QPointer would prove
    // nothing.
    void reopeningStartsAfreshWithAnEmptyQuery() {
        Shell shell;
        QPointer<CommandPalette> first = shell.open();
        QTest::keyClicks(field(first), "rock");
        press(first, Qt::Key_Escape);
        QTRY_VERIFY(first.isNull());
        CommandPalette* second = shell.open();
        QVERIFY(second);
        QCOMPARE(second->query(), QString());
        QCOMPARE(second->index(), 0);
        QCOMPARE(shownIds(second).first(), QString("fav-lofi"));
        QTRY_VERIFY(field(second)->hasFocus());
    }

    // The start list has fourteen rows, 0 to 13, with "c-play" at row 3 behind the three
    // favourites. The player's state changes the title of that row while the selection stays on
    // row 5.
    void modelChangesRedrawTheListAndKeepTheSelection() {
        Shell shell;
        CommandPalette* p = shell.open();
        press(p, Qt::Key_Down, 5);
        QCOMPARE(shownIds(p)[3], QString("c-play"));
        QCOMPARE(p->shownItems()[3].title, QString("Play"));
        shell.m.player().setState(Player::State{Player::State::Kind::playing, {}});
        QCOMPARE(p->shownItems()[3].title, QString("Pause"));
        QCOMPARE(selectedRow(p), 5);

        // A shorter list leaves the position harmless: Return runs nothing, Down comes back to the end.
        press(p, Qt::Key_Down, 20);
        QCOMPARE(p->index(), 13);
        // Removing the three favourites leaves rows 0 to 10, but the index stays at 13, so no row
        // is marked. Down then clamps it to the last row, 10, instead of counting on to 14.
        shell.m.editLibrary([](Library& lib) { lib.favorites.clear(); });
        QCOMPARE(shownIds(p).size(), 11);
        QCOMPARE(p->index(), 13);
        QCOMPARE(selectedRow(p), -1);
        press(p, Qt::Key_Return);
        QVERIFY(shell.m.showPalette());
        press(p, Qt::Key_Down);
        QCOMPARE(p->index(), 10);
        QCOMPARE(selectedRow(p), 10);
    }

    void movingBelowTheLastVisibleRowScrollsJustEnough() {
        Shell shell;
        CommandPalette* p = shell.open();
        QTest::keyClicks(field(p), "jazz");
        QListView* view = list(p);
        QCOMPARE(view->height(), CommandPalette::listMaxHeight);
        const int rows = view->model()->rowCount();
        QVERIFY(rows > 12);
        int scrolledAt = -1;
        // Walks down row by row and requires the selected row to lie fully inside the viewport at
        // each step. The first step that scrolls must put the row's lower edge exactly on the
        // viewport's last pixel line, which is height - 1 because QRect::bottom() is inclusive.
        for (int r = 1; r < rows; ++r) {
            press(p, Qt::Key_Down);
            const QRect shown = view->visualRect(view->model()->index(r, 0));
            QVERIFY2(shown.top() >= 0 && shown.bottom() < view->viewport()->height(),
                     qPrintable(QString::number(r)));
            if (scrolledAt < 0 && view->verticalScrollBar()->value() > 0) {
                scrolledAt = r;
                QCOMPARE(shown.bottom(), view->viewport()->height() - 1);  // no further than needed
            }
        }
        QVERIFY(scrolledAt > 0);
        // One press more than needed to get from the last row to the first, so the list has to be
        // back at the very top.
        press(p, Qt::Key_Up, rows);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
    }

    // Saves twelve pictures: two colour schemes, two window sizes and three palette states. The
    // style is set before the Shell is built, so the window is created with the right colours. The
    // default size comes first because the same window is then shrunk to its minimum.
    void grabsInBothPalettesAndSizes() {
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            const QString scheme = dark ? "dark" : "light";
            Shell shell;
            for (const bool minimum : {false, true}) {
                const QString size = minimum ? "minimum" : "default";
                if (minimum) shell.window->resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
                QTest::qWait(10);
                CommandPalette* p = shell.open();
                QTest::qWait(20);  // the layouts settle
                QVERIFY(grabs::save(*shell.window, QString("palette-start-%1-%2.png").arg(size, scheme)));
                QTest::keyClicks(field(p), "jazz");
                press(p, Qt::Key_Down, 4);
                QTest::qWait(20);
                QVERIFY(grabs::save(*shell.window, QString("palette-query-%1-%2.png").arg(size, scheme)));
                // Replaces the whole query in one step, which leads from the long list straight to
                // the empty state.
                field(p)->setText("no such thing");
                QTest::qWait(20);
                QVERIFY(grabs::save(*shell.window, QString("palette-empty-%1-%2.png").arg(size, scheme)));
                shell.m.setShowPalette(false);
            }
        }
        // The style belongs to the application, so it is put back for whatever runs after this
        // test.
        grabs::useFusion(grabs::lightPalette());
    }
};

// Widgets need a full QApplication, which this macro creates. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CommandPaletteTest)
#include "CommandPalette_test.moc"
