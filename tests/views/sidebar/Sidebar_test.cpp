/*
 * Drives a Sidebar built on an AppModel and checks both directions: library edits and section
 * changes must show in the rows and the selection, while clicks, drops and menu actions must
 * change the model. The helpers copy rows out of a SidebarModel, find a row by its text and send
 * made-up drag events to the view's viewport. Tests that need a model build their own ViewRig, so
 * what they share is the application-wide style set in initTestCase. Tests that aim at a row show
 * the sidebar first, because positions come from the laid-out view.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "app/views/list/StationDrag.h"
#include "app/views/sidebar/Sidebar.h"
#include "app/views/sidebar/SidebarModel.h"
#include "app/views/sidebar/SidebarView.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// A row's values copied out of the model, so that a test can compare lists without holding
// indexes.
struct Row {
    QString text;
    QString symbol;
    int badge;
};

QList<Row> rows(const SidebarModel& m, SidebarModel::RowKind kind) {
    QList<Row> out;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex i = m.index(r, 0);
        // Headers, hints and section rows share one flat list, so positions in the result count
        // rows of the asked kind and are not model rows.
        if (i.data(SidebarModel::RowKindRole).value<SidebarModel::RowKind>() != kind) continue;
        out.append({i.data().toString(), i.data(SidebarModel::SymbolRole).toString(),
                    i.data(SidebarModel::BadgeRole).toInt()});
    }
    return out;
}

QStringList texts(const QList<Row>& rs) {
    QStringList out;
    for (const Row& r : rs) out << r.text;
    return out;
}

QModelIndex rowNamed(const SidebarModel& m, const QString& text) {
    // The search starts at the top row and stops at the first hit, so of two rows with the same
    // text the upper one is found. The whole string must match: "Folder 1" does not find "Folder
    // 10".
    const QModelIndexList hits = m.match(m.index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

// An invalid index stands for an empty selection, which is what the tests expect when the current
// section has no row.
QModelIndex selectedRow(Sidebar& sidebar) {
    const QModelIndexList s = sidebar.view().selectionModel()->selectedIndexes();
    return s.isEmpty() ? QModelIndex() : s.first();
}

// Five favourites, two of them in "Rock & Roll", and an empty folder "Empty".
struct Filled {
    Uuid rock, empty;
};

Filled fill(AppModel& m) {
    Filled f;
    // The callback writes the folder ids into f, which is returned right after, so the edit has to
    // run before editLibrary returns.
    m.editLibrary([&](Library& lib) {
        f.rock = lib.createFolder("Rock & Roll");
        f.empty = lib.createFolder("Empty");
        // s1 and s2 go into "Rock & Roll", s3 to s5 into no folder, and "Empty" stays empty. The
        // badge numbers and drop results in the tests follow from this split. The rig's catalog
        // must hold s1 to s5, as each lookup is dereferenced.
        for (int i = 1; i <= 5; ++i)
            lib.addFavorite(*m.stationForID("s" + std::to_string(i)),
                            i <= 2 ? std::optional(f.rock) : std::nullopt, m.clock().now());
    });
    return f;
}

// Sends one step of a drag. Qt delivers a drop only to the widget that accepted the drag's entry,
// so a drop enters first.
void drag(QWidget* viewport, QEvent::Type type, const QPoint& pos, const QMimeData& data) {
    if (type == QEvent::DragLeave) {
        // A leave event carries neither position nor data, so pos and data go unused here and
        // callers may pass an empty point.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
    } else if (type == QEvent::Drop) {
        // The enter is sent here even if the caller has already sent one, so a drop can also be
        // sent on its own.
        drag(viewport, QEvent::DragEnter, pos, data);
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
    } else {
        // One event class serves both enter and move: the type is its last argument, and the
        // widget chooses its handler by that type.
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier,
                            type);
        QCoreApplication::sendEvent(viewport, &move);
    }
}

// visualRect is in viewport coordinates, so the point must be sent to the viewport and not to the
// view or the sidebar. It holds only for the present scroll position and layout.
QPoint centre(Sidebar& sidebar, const QModelIndex& index) {
    return sidebar.view().visualRect(index).center();
}

}  // namespace

class SidebarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Both settings are application-wide and are made before any test creates a widget.
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void rowsHeadersSymbolsAndBadges() {
        ViewRig rig;
        AppModel& m = rig.make();
        // The library is filled before the sidebar exists, so the first checks cover the rows as
        // first built. The collection saved further down covers an update of rows already there.
        const Filled f = fill(m);
        Sidebar sidebar(m);
        const SidebarModel& sm = sidebar.rows();
        QCOMPARE(texts(rows(sm, SidebarModel::RowKind::header)),
                 QStringList({"Browse", "Your Radio", "Smart Collections"}));
        const QList<Row> r = rows(sm, SidebarModel::RowKind::row);
        QCOMPARE(texts(r), QStringList({"All Stations", "Popular Now", "Discover", "Map", "Favorites",
                                        "Rock & Roll", "Empty", "Recents", "Song History"}));
        // Symbols and badges run parallel to the row texts compared above. That comparison has
        // fixed the number of rows at nine, so the loop stays within both lists.
        const QStringList symbols = {"dot.radiowaves.left.and.right",
                                     "flame",
                                     "square.grid.2x2",
                                     "map",
                                     "heart",
                                     "folder",
                                     "folder",
                                     "clock",
                                     "music.note.list"};
        // Favorites counts all five favourites, including the two that lie in a folder, and "Rock
        // & Roll" counts its own two. A row without a badge also reads as 0, because Row takes the
        // value through toInt.
        const QList<int> badges = {0, 0, 0, 0, 5, 2, 0, 0, 0};
        for (int i = 0; i < r.size(); ++i) {
            QCOMPARE(r[i].symbol, symbols[i]);
            QCOMPARE(r[i].badge, badges[i]);
        }
        // The row's section holds the folder's id and not its name, so it can outlast a rename.
        QCOMPARE(SidebarModel::sectionAt(rowNamed(sm, "Rock & Roll")), Section::favorites(f.rock));
        QCOMPARE(rowNamed(sm, "Rock & Roll").data(SidebarModel::IndentRole).toInt(), 12);
        QCOMPARE(texts(rows(sm, SidebarModel::RowKind::hint)),
                 QStringList({"Filter the list, then Save as Smart Collection."}));

        // Saving the first collection replaces the hint by its row, with its own symbol.
        m.setSection(Section::browse());
        // The name contains markup, and the row must hold it unchanged, since rowNamed compares
        // the exact string.
        m.saveCollection("Night <b>Jazz</b>");
        QVERIFY(rows(sm, SidebarModel::RowKind::hint).isEmpty());
        const QModelIndex collection = rowNamed(sm, "Night <b>Jazz</b>");
        QVERIFY(collection.isValid());
        // saveCollection was given no more than a name, so the expected symbol and id are read
        // back from the library.
        QCOMPARE(collection.data(SidebarModel::SymbolRole).toString(),
                 QString::fromStdString(m.library().collections.front().symbol));
        QCOMPARE(SidebarModel::sectionAt(collection),
                 Section::smartCollection(m.library().collections.front().id));
    }

    // The row depends on the library while the section belongs to the model, so the row can go
    // while its section is still open.
    void hiddenRowAppearsAndVanishesWhileTheSectionStays() {
        ViewRig rig;
        AppModel& m = rig.make();
        Sidebar sidebar(m);
        QVERIFY(!rowNamed(sidebar.rows(), "Hidden Stations").isValid());
        m.editLibrary([](Library& lib) { lib.hide("s3"); });
        const QModelIndex hidden = rowNamed(sidebar.rows(), "Hidden Stations");
        QVERIFY(hidden.isValid());
        QCOMPARE(hidden.data(SidebarModel::BadgeRole).toInt(), 1);
        QCOMPARE(hidden.data(SidebarModel::SymbolRole).toString(), QString("eye.slash"));

        m.selectSection(Section::hidden());
        QCOMPARE(selectedRow(sidebar), rowNamed(sidebar.rows(), "Hidden Stations"));
        m.editLibrary([](Library& lib) { lib.unhide("s3"); });
        QVERIFY(!rowNamed(sidebar.rows(), "Hidden Stations").isValid());
        // Unhiding the only hidden station removes the selected row. The section must stay as it
        // was, and no neighbouring row may be selected in its place, since that would show a
        // section the model is not in.
        QCOMPARE(m.section(), Section::hidden());
        QVERIFY(!selectedRow(sidebar).isValid());
    }

    void selectionFollowsTheModelAndClicksSelectSections() {
        ViewRig rig;
        AppModel& m = rig.make();
        Sidebar sidebar(m);
        sidebar.resize(230, 600);
        sidebar.show();
        // Until the window is exposed, the rows' rectangles may not be final and a click could
        // land on the wrong row.
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QCOMPARE(selectedRow(sidebar), rowNamed(sidebar.rows(), "All Stations"));

        // A click goes through selectSection, which brings the section's sort.
        const QModelIndex popular = rowNamed(sidebar.rows(), "Popular Now");
        QTest::mouseClick(sidebar.view().viewport(), Qt::LeftButton, {}, centre(sidebar, popular));
        // QTRY_COMPARE handles events until the values agree or its time runs out, so the section
        // may change on an event later than the click.
        QTRY_COMPARE(m.section(), Section::popular());
        QCOMPARE(m.sort(), StationSort::trending);

        // A change in the model moves the selection; a mood board selects no row.
        m.selectSection(Section::recents());
        QCOMPARE(selectedRow(sidebar), rowNamed(sidebar.rows(), "Recents"));
        m.selectSection(Section::moodBoard("focus"));
        QVERIFY(!selectedRow(sidebar).isValid());
        // Nothing is expected to happen, so there is no change to wait for. The events get 20 ms
        // to run, in which the emptied selection must not send a section back to the model.
        QTest::qWait(20);
        QCOMPARE(m.section(), Section::moodBoard("focus"));

        const QModelIndex all = rowNamed(sidebar.rows(), "All Stations");
        QTest::mouseClick(sidebar.view().viewport(), Qt::LeftButton, {}, centre(sidebar, all));
        QTRY_COMPARE(m.section(), Section::browse());
        QCOMPARE(selectedRow(sidebar), rowNamed(sidebar.rows(), "All Stations"));

        // A click on a header selects nothing and changes nothing.
        QTest::mouseClick(sidebar.view().viewport(), Qt::LeftButton, {},
                          centre(sidebar, rowNamed(sidebar.rows(), "Your Radio")));
        QTest::qWait(20);
        QCOMPARE(m.section(), Section::browse());
    }

    // Library edits have to reach the view as changes to single rows. A model reset would lose the
    // selection and could lose the scroll position too, so the test counts resets and expects
    // none.
    void libraryChangesKeepTheScrollAndTheSelection() {
        ViewRig rig;
        AppModel& m = rig.make();
        std::vector<Uuid> folders;
        m.editLibrary([&](Library& lib) {
            // Forty folders make the list taller than the 400 points given to the sidebar, so that
            // it can scroll. The vector counts from zero: folders[38] is "Folder 39".
            for (int i = 1; i <= 40; ++i) folders.push_back(lib.createFolder("Folder " + std::to_string(i)));
        });
        Sidebar sidebar(m);
        // The tester listens to the model's signals and checks them against its contents through
        // the edits below, reporting an inconsistency as a test failure.
        QAbstractItemModelTester tester(&sidebar.rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        sidebar.resize(230, 400);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QScrollBar* scroll = sidebar.view().verticalScrollBar();
        // Without a scroll range the later comparison with end would hold trivially.
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        const int end = scroll->value();
        // A plain index is compared by its position and model, so finding it equal after the edits
        // shows that the row has not moved.
        const QModelIndex selected = selectedRow(sidebar);
        QCOMPARE(selected.data().toString(), QString("All Stations"));
        QSignalSpy resets(&sidebar.rows(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(&sidebar.rows(), &QAbstractItemModel::rowsRemoved);

        // A recorded song, a play and a favourite change no row or only a badge.
        m.editLibrary([&](Library& lib) {
            lib.recordSong(Song("Artist", "Title"), *m.stationForID("s1"), m.clock().now());
        });
        m.editLibrary([&](Library& lib) { lib.recordRecent(*m.stationForID("s2"), m.clock().now()); });
        // One favourite in a folder raises two badges, those of "Folder 39" and of Favorites, each
        // from 0 to 1.
        m.editLibrary(
            [&](Library& lib) { lib.addFavorite(*m.stationForID("s3"), folders[38], m.clock().now()); });
        // The view lays out again once the events are handled.
        QCoreApplication::processEvents();
        QCOMPARE(scroll->value(), end);
        QCOMPARE(selectedRow(sidebar), selected);
        const QModelIndex folder39 = rowNamed(sidebar.rows(), "Folder 39");
        QCOMPARE(folder39.data(SidebarModel::BadgeRole).toInt(), 1);
        QCOMPARE(rowNamed(sidebar.rows(), "Favorites").data(SidebarModel::BadgeRole).toInt(), 1);
        QVERIFY(grabs::saveLightAndDark(sidebar, QStringLiteral("sidebar-40-folders-scrolled")));

        // A folder renamed keeps its row; one deleted above takes only its own row away.
        m.selectSection(Section::favorites(folders[38]));
        // Still the index fetched before the selection and the rename, so equality here means the
        // same row position.
        QCOMPARE(selectedRow(sidebar), folder39);
        m.editLibrary([&](Library& lib) { lib.renameFolder(folders[38], "Renamed"); });
        QCOMPARE(selectedRow(sidebar), folder39);
        QCOMPARE(folder39.data().toString(), QString("Renamed"));
        // "Folder 1" lies above "Folder 39", so the selected row moves up by one and folder39 no
        // longer points at it. From here the selection is checked by its text.
        m.deleteFolder(folders[0]);
        // The spy has counted since before the first edit, so a total of one also shows that the
        // earlier edits removed no rows.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(selectedRow(sidebar).data().toString(), QString("Renamed"));
        QCOMPARE(resets.count(), 0);
        QVERIFY(!rowNamed(sidebar.rows(), "Folder 1").isValid());
        // The rows read as a fresh sidebar's would.
        Sidebar fresh(m);
        // A sidebar built from the final library has been through none of the updates. Comparing
        // text, badge, section and flags row by row finds whatever the step-by-step changes left
        // out of date.
        QCOMPARE(sidebar.rows().rowCount(), fresh.rows().rowCount());
        for (int r = 0; r < fresh.rows().rowCount(); ++r) {
            const QModelIndex a = sidebar.rows().index(r, 0), b = fresh.rows().index(r, 0);
            QCOMPARE(a.data().toString(), b.data().toString());
            QCOMPARE(a.data(SidebarModel::BadgeRole), b.data(SidebarModel::BadgeRole));
            QCOMPARE(SidebarModel::sectionAt(a), SidebarModel::sectionAt(b));
            QCOMPARE(a.flags(), b.flags());
        }
    }

    void droppedStationsGoIntoTheFolderWithAHighlightMeanwhile() {
        ViewRig rig;
        AppModel& m = rig.make();
        const Filled f = fill(m);
        Sidebar sidebar(m);
        sidebar.resize(230, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QWidget* viewport = sidebar.view().viewport();
        const QPoint overEmpty = centre(sidebar, rowNamed(sidebar.rows(), "Empty"));

        QMimeData data;
        // Three cases in one drag: s7 is not yet a favourite, s3 is one without a folder, and
        // "unknown" names no station.
        StationDrag::encode(data, {"s7", "s3", "unknown"});
        drag(viewport, QEvent::DragEnter, overEmpty, data);
        drag(viewport, QEvent::DragMove, overEmpty, data);
        QList<QString> highlighted;
        // Looking through all the rows shows not just that "Empty" is highlighted but that no
        // other row is.
        for (int r = 0; r < sidebar.rows().rowCount(); ++r)
            if (sidebar.rows().index(r, 0).data(SidebarModel::IsDropRowRole).toBool())
                highlighted << sidebar.rows().index(r, 0).data().toString();
        QCOMPARE(highlighted, QList<QString>({"Empty"}));
        grabs::save(sidebar, "sidebar-drop-highlight-light.png");

        drag(viewport, QEvent::Drop, overEmpty, data);
        // s7 is added to the folder and s3 is moved into it, which makes two. The unknown id is
        // passed over without stopping the other two.
        QTRY_COMPARE(m.library().favoritesInFolder(f.empty).size(), size_t(2));
        QVERIFY(m.library().isFavorite("s7"));
        // Five favourites and s7 make six.
        QCOMPARE(m.library().favorites.size(), size_t(6));  // s3 was a favourite already
        QCOMPARE(rowNamed(sidebar.rows(), "Empty").data(SidebarModel::BadgeRole).toInt(), 2);
        for (int r = 0; r < sidebar.rows().rowCount(); ++r)
            QVERIFY(!sidebar.rows().index(r, 0).data(SidebarModel::IsDropRowRole).toBool());

        // Leaving clears the highlight; the Favorites row takes stations out of their folders.
        QCoreApplication::processEvents();
        const QPoint overFavorites = centre(sidebar, rowNamed(sidebar.rows(), "Favorites"));
        QMimeData one;
        StationDrag::encode(one, {"s1"});
        drag(viewport, QEvent::DragEnter, overFavorites, one);
        drag(viewport, QEvent::DragMove, overFavorites, one);
        QVERIFY(rowNamed(sidebar.rows(), "Favorites").data(SidebarModel::IsDropRowRole).toBool());
        drag(viewport, QEvent::DragLeave, {}, one);
        QVERIFY(!rowNamed(sidebar.rows(), "Favorites").data(SidebarModel::IsDropRowRole).toBool());
        // The leave above ended the drag, so this drop relies on the enter that drag sends ahead
        // of it.
        drag(viewport, QEvent::Drop, overFavorites, one);
        // "Rock & Roll" held s1 and s2. Dropping s1 on Favorites takes it out of the folder and
        // leaves one.
        QTRY_COMPARE(m.library().favoritesInFolder(f.rock).size(), size_t(1));

        // Plain text from elsewhere that names no station moves nothing.
        const Library before = m.library();
        QMimeData junk;
        junk.setText("rm -rf /\n../../etc/passwd");
        drag(viewport, QEvent::Drop, overEmpty, junk);
        // An accepted drop may take effect on a later event, so one that moves nothing can be
        // judged only after events have run.
        QTest::qWait(20);
        QCOMPARE(m.library().favorites, before.favorites);
    }

    // Any program can offer either type: both are read within the same bounds, which leave room
    // for a drag of the whole catalog.
    void droppedIdentifiersAreReadWithinLimits_data() {
        QTest::addColumn<bool>("ownType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QString catalog;
        // One random id to a line. The row below expects all 10000 back, so lowering byteLimit
        // beneath the length of this text, or idLimit beneath 10000, makes it fail.
        for (int i = 0; i < 10000; ++i) catalog += QString::fromStdString(Uuid::random().text()) + u'\n';
        // The letter takes one byte in UTF-8, so this is exactly one byte over the limit.
        const QString tooLong(StationDrag::byteLimit + 1, u'x');
        // One line over the id limit at two bytes a line, which keeps the text short so that the
        // count is what it exceeds. Both rows over a limit expect 0: the drop is refused whole,
        // not cut down to the limit.
        const QString tooMany = QString("a\n").repeated(qsizetype(StationDrag::idLimit) + 1);
        for (const bool own : {false, true}) {
            const char* type = own ? "own type" : "plain text";
            // Split at the newlines, this gives s1 with blanks and a carriage return around it, an
            // empty line, s2 and an empty end. Trimmed and without the empty pieces, two ids are
            // left.
            QTest::addRow("%s: trimmed lines", type) << own << " s1 \r\n\ns2\n" << 2;
            QTest::addRow("%s: the whole catalog", type) << own << catalog << 10000;
            QTest::addRow("%s: too long", type) << own << tooLong << 0;
            QTest::addRow("%s: too many lines", type) << own << tooMany << 0;
        }
    }
    void droppedIdentifiersAreReadWithinLimits() {
        QFETCH(bool, ownType);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QMimeData data;
        // The same text goes in under either type and must give the same ids.
        if (ownType)
            data.setData(StationDrag::mimeType, text.toUtf8());
        else
            data.setText(text);
        const std::vector<std::string> ids = StationDrag::stationIDs(data);
        QCOMPARE(int(ids.size()), expected);
        // Only the trimmed-lines rows expect 2, so the ids themselves and their order are checked
        // just there.
        if (expected == 2) QCOMPARE(ids, (std::vector<std::string>{"s1", "s2"}));
    }

    void contextMenusAndTheNewFolderButton() {
        ViewRig rig;
        AppModel& m = rig.make();
        const Filled f = fill(m);
        m.saveCollection("Late");
        const Uuid collection = m.library().collections.front().id;
        Sidebar sidebar(m);

        // The fixed rows have nothing to rename or delete, and contextMenu returns null for them.
        QVERIFY(!sidebar.contextMenu(rowNamed(sidebar.rows(), "Favorites")));
        QVERIFY(!sidebar.contextMenu(rowNamed(sidebar.rows(), "Recents")));

        // The caller owns the menu it gets, so each one is deleted here after use. Its actions are
        // triggered directly, without showing it.
        QMenu* menu = sidebar.contextMenu(rowNamed(sidebar.rows(), "Rock & Roll"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QString("Rename…"));
        QCOMPARE(menu->actions()[1]->text(), QString("Delete Folder"));
        menu->actions()[0]->trigger();
        // Rename changes nothing by itself: it asks for the sheet that carries the folder's id.
        QCOMPARE(m.sheet(), std::optional(SheetKind::renameFolder(f.rock)));
        delete menu;

        // The folder is opened before it is deleted, so that the deletion has to find another
        // section. It falls back to Favorites, and the folder's two favourites stay in the
        // library, which still holds five.
        m.selectSection(Section::favorites(f.rock));
        menu = sidebar.contextMenu(rowNamed(sidebar.rows(), "Rock & Roll"));
        menu->actions()[1]->trigger();
        delete menu;
        QCOMPARE(m.section(), Section::favorites());
        QVERIFY(!rowNamed(sidebar.rows(), "Rock & Roll").isValid());
        QCOMPARE(m.library().favorites.size(), size_t(5));

        menu = sidebar.contextMenu(rowNamed(sidebar.rows(), "Late"));
        QCOMPARE(menu->actions()[1]->text(), QString("Delete Collection"));
        menu->actions()[0]->trigger();
        QCOMPARE(m.sheet(), std::optional(SheetKind::renameCollection(collection)));
        m.selectSection(Section::smartCollection(collection));
        menu->actions()[1]->trigger();
        delete menu;
        QVERIFY(m.library().collections.empty());
        // A deleted collection falls back to browse, whereas a deleted folder falls back to
        // Favorites.
        QCOMPARE(m.section(), Section::browse());

        // Clears the sheet left over from Rename, so that the last check can see only what the
        // button sets.
        m.setSheet(std::nullopt);
        // The button is looked up by its object name, so changing that name in the sidebar breaks
        // this test.
        auto* button = sidebar.findChild<QToolButton*>("newFolderButton");
        QCOMPARE(button->text(), QString("New Folder"));
        QCOMPARE(button->property("symbol").toString(), QString("folder.badge.plus"));
        button->click();
        QCOMPARE(m.sheet(), std::optional(SheetKind::newFolder({})));
    }

    void grabsWithFoldersAndCollections() {
        for (const bool dark : {false, true}) {
            // The palette is set before the sidebar is made, so that the widgets are created with
            // the colours being grabbed.
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            ViewRig rig;
            AppModel& m = rig.make();
            fill(m);
            m.saveCollection("Late Night");
            m.editLibrary([](Library& lib) { lib.hide("s9"); });
            m.selectSection(Section::favorites(m.library().folders.front().id));
            Sidebar sidebar(m);
            sidebar.resize(230, 600);
            sidebar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
            QMimeData data;
            StationDrag::encode(data, {"s8"});
            const QPoint over = centre(sidebar, rowNamed(sidebar.rows(), "Empty"));
            drag(sidebar.view().viewport(), QEvent::DragEnter, over, data);
            // No drop follows, so the highlight on "Empty" is still there when the picture is
            // taken.
            drag(sidebar.view().viewport(), QEvent::DragMove, over, data);
            QVERIFY(grabs::save(sidebar, dark ? "sidebar-dark.png" : "sidebar-light.png"));
            // Ends the drag while data still exists. It is declared after the sidebar and so is
            // destroyed before it.
            drag(sidebar.view().viewport(), QEvent::DragLeave, {}, data);
        }
        // The last pass left the dark palette set, so this goes back to the one from initTestCase.
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(SidebarTest)
#include "Sidebar_test.moc"
