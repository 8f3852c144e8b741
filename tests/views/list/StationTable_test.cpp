/*
 * Tests the station table and its model against the application model. A TableRig shows a table
 * over a small varied catalog; tests then either click and press keys in the table and read the
 * model, or change the model and read the table's cells, selection and sort indicator. Rows are
 * found by station identifier, because their order changes with the sort and the filter. Further
 * tests cover column widths, rows dropped on a sidebar folder, and pictures drawn from the bundled
 * snapshot with logos made locally.
 */
#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <limits>

#include "app/Resources.h"
#include "app/WindowRegistry.h"
#include "app/views/list/StationDrag.h"
#include "app/views/list/StationListView.h"
#include "app/views/list/StationTable.h"
#include "app/views/list/StationTableModel.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/sidebar/Sidebar.h"
#include "app/views/sidebar/SidebarModel.h"
#include "app/views/sidebar/SidebarView.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/StationIcon.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;
using Kind = Player::State::Kind;
using Column = StationTableModel::Column;
using Note = StationTableModel::Note;

// Lets QTest keep these types in data columns and hand them back through QFETCH. The macro has to
// stand outside every namespace and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(StationSort)

namespace {

// Fills in what a case leaves out: an address made from the identifier, and a passed check for
// everything but "d". That one station stays failed, for the note and the filter tests.
Station make(StationFields fields) {
    if (fields.url.empty()) fields.url = "https://stream.example/" + fields.id;
    fields.lastCheckOK = fields.lastCheckOK || fields.id != "d";
    return testStation(std::move(fields));
}

// A small catalog whose stations differ in every column.
std::vector<Station> variedStations() {
    // The values are picked for particular checks: "a" has five tags, one more than a cell lists;
    // "c" has a three-letter country code, for which there is no flag; "e" carries the tag that
    // makes it explicit. By plays the order is c (5000), a (1234), e (700), then the numbered
    // stations, b (99) and d (10), and several tests count on it.
    std::vector<Station> stations{
        make({.id = "a",
              .name = "Alpha Jazz",
              .tags = {"jazz", "smooth", "lounge", "chill", "night"},
              .country = "Germany",
              .countryCode = "DE",
              .codec = "MP3",
              .bitrate = 128,
              .votes = 5,
              .clickCount = 1234,
              .clickTrend = 12}),
        make({.id = "b",
              .name = "Beta Rock",
              .tags = {"rock"},
              .country = "United States",
              .countryCode = "US",
              .codec = "AAC",
              .bitrate = 64,
              .votes = 50,
              .clickCount = 99,
              .clickTrend = -1234}),
        make({.id = "c",
              .name = "Gamma",
              .country = "Atlantis",
              .countryCode = "XYZ",
              .codec = "OGG",
              .bitrate = 320,
              .votes = 1,
              .clickCount = 5000,
              .clickTrend = 0}),
        make({.id = "d",
              .name = "Delta Talk",
              .tags = {"talk"},
              .countryCode = "FR",
              .codec = "MP3",
              .bitrate = 96,
              .clickCount = 10,
              .clickTrend = 3}),
        make({.id = "e",
              .name = "Explicit FM",
              .tags = {"explicit"},
              .countryCode = "GB",
              .codec = "MP3",
              .bitrate = 192,
              .clickCount = 700,
              .clickTrend = 1}),
    };
    // Twenty more rows, for 25 in all. Their plays run from 101 to 120, between those of "e" and
    // "b", so they take neither end of a sort by plays. The trend cycles through 0, 1 and -1 as i
    // goes 1, 2, 3.
    for (int i = 1; i <= 20; ++i)
        stations.push_back(make({.id = "n" + std::to_string(i),
                                 .name = "Number " + std::to_string(i),
                                 .tags = {"pop"},
                                 .countryCode = "NL",
                                 .codec = "MP3",
                                 .bitrate = 128,
                                 .clickCount = 100 + i,
                                 .clickTrend = i % 3 - 1}));
    return stations;
}

// The table refers to the model and the model lives in the rig, so the members are declared in
// that order and torn down in the reverse one.
struct TableRig {
    ViewRig rig;
    AppModel& m;
    StationTable table;

    TableRig() : m(rig.ModelRig::make(false)), table(m, nullptr) {
        m.setCatalog(Catalog(variedStations(), rig.clock.now(), Catalog::Source::directory));
        m.rebuildIndex();
        // "d" failed its last check: listed too.
        m.editFilter([](StationFilter& f) { f.workingOnly = false; });
        // A table has to be laid out and exposed before its cell rectangles can serve as places to
        // click.
        table.resize(900, 500);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
    }

    // Reads the identifiers through the table's own model and not from the application model's
    // results, so the tests see the order the table really shows.
    std::vector<std::string> shownIDs() {
        std::vector<std::string> ids;
        for (int r = 0; r < table.rows().rowCount(); ++r)
            ids.push_back(
                table.rows().index(r, 0).data(StationTableModel::StationIdRole).toString().toStdString());
        return ids;
    }
    // A station that is not listed gives the row count, one past the last row, and not -1. A
    // caller who is unsure has to compare it with rowCount(), as the note test does.
    int rowOf(const std::string& id) {
        const auto ids = shownIDs();
        return int(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
    // In viewport coordinates, which is why the clicks are sent to the viewport and not to the
    // table.
    QPoint cellCentre(int row, int column = 0) {
        return table.visualRect(table.rows().index(row, column)).center();
    }
    // Aims at the middle of the section, away from its edges, where a press would start resizing
    // the column instead of sorting. The viewport position takes sideways scrolling into account.
    void clickHeader(int column) {
        QHeaderView* header = table.horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // A section below zero or past the last column both mean that no column shows the arrow, so
    // both become an empty result.
    std::optional<std::pair<int, Qt::SortOrder>> indicator() {
        QHeaderView* header = table.horizontalHeader();
        if (header->sortIndicatorSection() < 0 || header->sortIndicatorSection() >= header->count())
            return {};
        return std::pair{header->sortIndicatorSection(), header->sortIndicatorOrder()};
    }
};

// Logos for the grabs: a coloured tile with a white disc, without any network.
class TileTransport : public HTTPTransport {
public:
    // Answers a request at once with a PNG of its own making. The hue comes from a hash of the
    // address, so different stations tend to get different tiles. A QImage is used because, unlike
    // a QPixmap, it may be drawn outside the GUI thread, whichever thread makes the request.
    HTTPResponse data(const HTTPRequest& request, std::stop_token) override {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(int(qHash(QString::fromStdString(request.url)) % 360), 160, 200));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(18, 18, 28, 28));
        // The painter has to let go of the image before it is saved.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        HTTPResponse response;
        response.status = 200;
        response.body = bytes.toStdString();
        response.headers = {{"Content-Type", "image/png"}};
        // The same address as requested, as after a fetch without a redirect.
        response.effectiveURL = request.url;
        return response;
    }
};

}  // namespace

class StationTableTest : public QObject {
    Q_OBJECT

private slots:
    // The tests compare number texts such as "1.2K" literally, so the locale is fixed here and not
    // taken from the machine.
    void initTestCase() {
        Animations::setEnabled(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        grabs::useFusion(grabs::lightPalette());
    }

    void passesTheModelTesterOverSectionsAndSorts() {
        TableRig t;
        // The tester stays connected to the model for the rest of the test and checks its signals,
        // indexes and row counts at each change. A violation is reported as a failure of this
        // test, though no line below mentions it.
        QAbstractItemModelTester tester(&t.table.rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Gives Favorites, Recents and Hidden one station each, so that those sections are walked
        // with a row in them.
        t.m.editLibrary([&](Library& lib) {
            lib.addFavorite(*t.m.stationForID("a"), std::nullopt, t.m.clock().now());
            lib.recordRecent(*t.m.stationForID("b"), t.m.clock().now());
            lib.hide("c");
        });
        for (const Section& s :
             {Section::browse(), Section::popular(), Section::favorites(), Section::recents(),
              Section::hidden(), Section::moodBoard("latenight"), Section::browse()}) {
            t.m.selectSection(s);
            QCOMPARE(t.table.rows().rowCount(), int(t.m.results().size()));
            // Every sort is applied in every section, and then once more ascending, to put the
            // model's reordering in front of the tester.
            for (StationSort sort : stationSortAllCases) {
                t.m.setSort(sort);
                t.m.setAscending(true);
            }
        }
        // The step from a filled list to an empty one is watched by the tester too.
        t.m.editFilter([](StationFilter& f) { f.text = "zzz-no-match"; });
        QCOMPARE(t.table.rows().rowCount(), 0);
    }

    void cellTexts() {
        TableRig t;
        StationTableModel& rows = t.table.rows();
        // Finds the row by identifier at each call, so the expected texts do not depend on the
        // sort.
        const auto cell = [&](const std::string& id, int column, int role = Qt::DisplayRole) {
            return rows.index(t.rowOf(id), column).data(role).toString();
        };
        QCOMPARE(cell("a", Column::nameColumn), QString("Alpha Jazz"));
        QCOMPARE(cell("a", Column::countryColumn), QString::fromUtf8("\U0001F1E9\U0001F1EA Germany"));
        // No flag for a code that is not two characters: the cell begins with the space.
        QCOMPARE(cell("c", Column::countryColumn), QString(" Atlantis"));
        // "a" has five tags; the cell stops after four, and "night" is left out.
        QCOMPARE(cell("a", Column::tagsColumn), QString("jazz, smooth, lounge, chill"));
        QCOMPARE(cell("a", Column::formatColumn),
                 QString::fromStdString(t.m.stationForID("a")->detailLine()));
        QCOMPARE(cell("a", Column::playsColumn), QString("1.2K"));
        // The trend of "b" is -1234. The cell shows the size without a sign, shortened to "1.2K";
        // the direction and the full number are in the accessible text.
        QCOMPARE(cell("b", Column::trendColumn), QString("1.2K"));
        QCOMPARE(cell("b", Column::trendColumn, Qt::AccessibleTextRole), QString("Down 1234 plays today"));
        QCOMPARE(cell("c", Column::trendColumn), QString::fromUtf8("–"));
        QCOMPARE(cell("c", Column::trendColumn, Qt::AccessibleTextRole), QString("No change"));
        QCOMPARE(cell("a", Column::trendColumn, Qt::AccessibleTextRole), QString("Up 12 plays today"));
        // The smallest qint64 has no positive counterpart in the same type, as 9223372036854775808
        // does not fit. The label gives the largest value instead, and the negation must not
        // overflow.
        QCOMPARE(StationTableModel::trendAccessibleLabel(std::numeric_limits<qint64>::min()),
                 QString("Down 9223372036854775807 plays today"));
        // The same limit for the short text: both extremes read alike, since the sign is not part
        // of it.
        QCOMPARE(StationTableModel::trendText(std::numeric_limits<qint64>::min()),
                 StationTableModel::trendText(std::numeric_limits<qint64>::max()));
        // The country has a colour of its own, while the name leaves the choice to the view.
        QVERIFY(rows.index(0, Column::countryColumn).data(Qt::ForegroundRole).isValid());
        QVERIFY(!rows.index(0, Column::nameColumn).data(Qt::ForegroundRole).isValid());
        QCOMPARE(rows.headerData(Column::favoriteColumn, Qt::Horizontal).toString(), QString());
        QVERIFY(rows.cacheBytes() > 0);
    }

    // Piles one condition after another on station "e" and expects the newest to win each time:
    // the explicit filter gives way to hidden, and hidden to removed. The earlier conditions stay
    // in force, so it is their rank that is tested and not their absence.
    void notesFollowTheirPrecedence() {
        TableRig t;
        StationTableModel& rows = t.table.rows();
        const Station e = *t.m.stationForID("e");
        // The rest of the test relies on this: an "e" that did not count as explicit would not be
        // touched by the filter.
        QVERIFY(e.isExplicit());
        QCOMPARE(rows.noteFor(*t.m.stationForID("a")), Note::none);
        QCOMPARE(rows.noteFor(*t.m.stationForID("d")), Note::checkFailed);
        t.m.setHideExplicit(true);
        QCOMPARE(rows.noteFor(e), Note::none);  // not a favourite
        t.m.editLibrary([&](Library& lib) { lib.addFavorite(e, std::nullopt, t.m.clock().now()); });
        QCOMPARE(rows.noteFor(e), Note::hiddenByFilter);
        t.m.selectSection(Section::favorites());
        const int row = t.rowOf("e");
        // Shows that the explicit filter does not take a favorite out of Favorites; the row stays
        // and carries the note that explains it.
        QVERIFY(row < rows.rowCount());
        QCOMPARE(Note(rows.index(row, 0).data(StationTableModel::NoteRole).toInt()), Note::hiddenByFilter);
        QCOMPARE(rows.index(row, 0).data(Qt::ToolTipRole).toString(),
                 QString("Settings › General › Hide explicit stations. It stays in your favorites."));
        t.m.editLibrary([&](Library& lib) { lib.hide("e"); });
        QCOMPARE(rows.noteFor(e), Note::hidden);
        t.m.editLibrary([&](Library& lib) { lib.removed.insert("e"); });
        QCOMPARE(rows.noteFor(e), Note::removed);
        QCOMPARE(StationTableModel::noteText(Note::removed), QString("Removed from the directory"));
    }

    // An empty direction stands for the sort's own: downwards for popularity and trending, upwards
    // for the name. A given direction overrides it. Votes, recent and nearMe belong to no column,
    // so they expect no arrow, whatever the direction.
    void sortIndicatorReadsTheModel_data() {
        QTest::addColumn<StationSort>("sort");
        QTest::addColumn<std::optional<bool>>("ascending");
        QTest::addColumn<int>("column");  // -1: no indicator
        QTest::addColumn<bool>("up");
        QTest::newRow("popularity") << StationSort::popularity << std::optional<bool>()
                                    << int(Column::playsColumn) << false;
        QTest::newRow("popularity up")
            << StationSort::popularity << std::optional(true) << int(Column::playsColumn) << true;
        QTest::newRow("name") << StationSort::name << std::optional<bool>() << int(Column::nameColumn)
                              << true;
        QTest::newRow("name down") << StationSort::name << std::optional(false) << int(Column::nameColumn)
                                   << false;
        QTest::newRow("trending") << StationSort::trending << std::optional<bool>()
                                  << int(Column::trendColumn) << false;
        QTest::newRow("bitrate") << StationSort::bitrate << std::optional(true) << int(Column::formatColumn)
                                 << true;
        QTest::newRow("votes") << StationSort::votes << std::optional<bool>() << -1 << false;
        QTest::newRow("recent") << StationSort::recent << std::optional(true) << -1 << false;
        QTest::newRow("nearMe") << StationSort::nearMe << std::optional<bool>() << -1 << false;
    }
    void sortIndicatorReadsTheModel() {
        QFETCH(StationSort, sort);
        QFETCH(std::optional<bool>, ascending);
        QFETCH(int, column);
        QFETCH(bool, up);
        const auto indicator = StationTableModel::sortIndicatorFor(sort, ascending);
        // Checked before the pair is read: for a sort without a column the function must return
        // nothing at all, and not a pair with a column of -1.
        QCOMPARE(indicator.has_value(), column >= 0);
        if (indicator) {
            QCOMPARE(int(indicator->first), column);
            QCOMPARE(indicator->second, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
    }

    // One table is clicked through a chain of states, so each step starts from the sort the
    // previous one left. Taking a step out or moving it changes what the next click means: a
    // reversal if its column is already sorted, a fresh sort if not.
    void headerClicksSortTheModel() {
        TableRig t;
        AppModel& m = t.m;
        QCOMPARE(m.sort(), StationSort::popularity);
        QCOMPARE(t.indicator(), std::optional(std::pair{int(Column::playsColumn), Qt::DescendingOrder}));

        // The same column again reverses the order and leaves the sort alone.
        t.clickHeader(Column::playsColumn);
        QCOMPARE(m.sort(), StationSort::popularity);
        QCOMPARE(m.ascending(), std::optional(true));
        QCOMPARE(t.shownIDs().front(), std::string("d"));  // 10 plays
        QCOMPARE(t.indicator(), std::optional(std::pair{int(Column::playsColumn), Qt::AscendingOrder}));
        t.clickHeader(Column::playsColumn);
        QCOMPARE(m.ascending(), std::optional(false));
        QCOMPARE(t.shownIDs().front(), std::string("c"));  // 5000 plays

        // Another column: its sort with the order it proposes, names A to Z.
        t.clickHeader(Column::nameColumn);
        QCOMPARE(m.sort(), StationSort::name);
        QCOMPARE(m.ascending(), std::optional(true));
        QCOMPARE(t.shownIDs().front(), std::string("a"));
        t.clickHeader(Column::nameColumn);
        QCOMPARE(m.ascending(), std::optional(false));
        t.clickHeader(Column::trendColumn);
        // The name was sorted downwards just before, so this click also shows that a new column
        // changes the sort instead of reversing it.
        QCOMPARE(m.sort(), StationSort::trending);
        t.clickHeader(Column::formatColumn);
        QCOMPARE(m.sort(), StationSort::bitrate);
        // The bitrate starts with the highest, unlike the name, which starts with A.
        QCOMPARE(m.ascending(), std::optional(false));
        QCOMPARE(t.shownIDs().front(), std::string("c"));  // 320 kbps

        // A column without a sort key changes nothing, and the indicator stays.
        t.clickHeader(Column::countryColumn);
        t.clickHeader(Column::favoriteColumn);
        // A header view can move its arrow on a click by itself, so the arrow is checked as well
        // as the sort: it has to be back on the format column.
        QCOMPARE(m.sort(), StationSort::bitrate);
        QCOMPARE(t.indicator(), std::optional(std::pair{int(Column::formatColumn), Qt::DescendingOrder}));

        // Votes shows no indicator; Plays then sorts by popularity.
        m.setSort(StationSort::votes);
        // Set through the model and not by a click, because no column stands for votes.
        QCOMPARE(t.indicator(), std::nullopt);
        t.clickHeader(Column::playsColumn);
        QCOMPARE(m.sort(), StationSort::popularity);
        QCOMPARE(m.ascending(), std::optional(false));
    }

    // Connecting and playing mark the row; paused and failed do not. The mark depends on the
    // player's station and state together, so both are changed here, separately and in turn.
    void playingRowFollowsThePlayer() {
        TableRig t;
        Player& player = t.m.player();
        StationTableModel& rows = t.table.rows();
        // Collects every marked row and not just the expected one, so a mark left behind on an old
        // row makes the comparison fail.
        const auto playingRows = [&] {
            QList<int> found;
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.index(r, 0).data(StationTableModel::IsPlayingRole).toBool()) found << r;
            return found;
        };
        QVERIFY(playingRows().isEmpty());
        player.setStation(*t.m.stationForID("b"));
        player.setState({Kind::connecting, {}});
        QCOMPARE(playingRows(), QList<int>{t.rowOf("b")});
        QCOMPARE(rows.index(t.rowOf("b"), 0).data(Qt::AccessibleDescriptionRole).toString(),
                 QString("Playing"));
        QCOMPARE(rows.index(t.rowOf("a"), 0).data(Qt::AccessibleDescriptionRole).toString(), QString());
        player.setState({Kind::playing, {}});
        // The row moves with a new order and stays marked.
        t.m.setSort(StationSort::name);
        // The row number is looked up again after the sort: the mark has to travel with the
        // station and not stay at the position.
        QCOMPARE(playingRows(), QList<int>{t.rowOf("b")});
        player.setState({Kind::paused, {}});
        QVERIFY(playingRows().isEmpty());
        player.setState(Player::State::failed("gone"));
        QVERIFY(playingRows().isEmpty());
        player.setState({Kind::playing, {}});
        // The station changes while the state stays playing; the old row must lose the mark and
        // the new one gain it.
        player.setStation(*t.m.stationForID("c"));
        QCOMPARE(playingRows(), QList<int>{t.rowOf("c")});
    }

    // First from the table to the model, with clicks, then from the model to the table, with
    // setSelection().
    void selectionIsTheModelsBothWays() {
        TableRig t;
        AppModel& m = t.m;
        QTest::mouseClick(t.table.viewport(), Qt::LeftButton, {}, t.cellCentre(1));
        QCOMPARE(m.selection(), AppModel::StationIDs({t.shownIDs()[1]}));
        QTest::mouseClick(t.table.viewport(), Qt::LeftButton, Qt::ControlModifier, t.cellCentre(3));
        QCOMPARE(m.selection(), AppModel::StationIDs({t.shownIDs()[1], t.shownIDs()[3]}));

        m.setSelection({"a", "c"});
        QList<int> selected;
        for (const QModelIndex& i : t.table.selectionModel()->selectedRows()) selected << i.row();
        // The selection model promises no order for its rows, so both lists are sorted before they
        // are compared.
        std::sort(selected.begin(), selected.end());
        QList<int> expected{t.rowOf("a"), t.rowOf("c")};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(selected, expected);

        // A new list keeps the selection: the rows still shown stay selected, the others stay in the model.
        m.editFilter([](StationFilter& f) { f.text = "alpha"; });
        QCOMPARE(t.table.rows().rowCount(), 1);
        // The model still holds two stations, but the table can select only the one it lists.
        // Filtering must not write this smaller selection back, or "c" would be lost when the
        // filter is cleared.
        QCOMPARE(t.table.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(m.selection(), AppModel::StationIDs({"a", "c"}));
        m.editFilter([](StationFilter& f) { f.text.clear(); });
        QCOMPARE(t.table.selectionModel()->selectedRows().size(), 2);
        QCOMPARE(m.selection(), AppModel::StationIDs({"a", "c"}));

        m.setSelection({});
        QVERIFY(t.table.selectionModel()->selectedRows().isEmpty());
    }

    // The selection is an unordered choice of stations, so the list's order decides which one
    // plays, and stations it does not list are passed over.
    void returnPlaysTheFirstSelectedInDisplayOrder() {
        TableRig t;
        AppModel& m = t.m;
        t.table.setFocus();
        // Sends the key straight to the table, then runs the event loop once, as playing may start
        // later. The result tells whether the table took the key, which it has to do even when
        // there is nothing to play.
        const auto pressReturn = [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&t.table, &press);
            QCoreApplication::processEvents();
            return press.isAccepted();
        };
        // Nothing is selected yet: the key is taken and the player stays without a station.
        QVERIFY(pressReturn());
        QVERIFY(!m.player().station());
        m.setSelection({"unknown-id"});
        QVERIFY(pressReturn());
        QVERIFY(!m.player().station());

        // By plays "c" (5000) is listed before "a" (1234): whatever the set's order, "c" plays.
        m.setSelection({"a", "c"});
        QVERIFY(pressReturn());
        QTRY_VERIFY(m.player().station() && m.player().station()->id == "c");

        // A selected station the list does not show is not played.
        m.editFilter([](StationFilter& f) { f.text = "beta"; });
        m.setSelection({"a"});
        m.player().stop();
        QVERIFY(pressReturn());
        QCoreApplication::processEvents();
        // The player may still name the station played before, so the check rules out "a" and
        // nothing more.
        QVERIFY(!m.player().station() || m.player().station()->id != "a");
    }

    void rowsArePreparedWhenFirstReadWithTheMarksOfThatMoment() {
        TableRig t;
        StationTableModel rows(t.m);  // never shown: no row of it is read until the test reads one
        // A baseline for the end of the test, where the cache must have grown through the cells
        // read in between.
        const std::size_t unread = rows.cacheBytes();
        int row = 0;
        while (rows.stationAt(row) && rows.stationAt(row)->id != "a") ++row;
        // stationAt() gives null past the last row, so the search ends there if "a" is missing,
        // and this line then fails. The search goes through stationAt() and not through a cell,
        // because reading a cell is what the test is timing.
        QVERIFY(rows.stationAt(row));
        // The library changes after the reset and before the row is first read.
        t.m.editLibrary(
            [&](Library& lib) { lib.addFavorite(*t.m.stationForID("a"), std::nullopt, t.m.clock().now()); });
        // The model was filled before "a" became a favorite. The heart must show the library as it
        // is at the first read, and not as it was when the list was set.
        QVERIFY(rows.index(row, Column::favoriteColumn).data(StationTableModel::IsFavoriteRole).toBool());
        QCOMPARE(rows.index(row, Column::favoriteColumn).data(Qt::AccessibleTextRole).toString(),
                 QString("Remove from Favorites"));
        QCOMPARE(rows.index(row, Column::nameColumn).data().toString(),
                 QString::fromStdString(t.m.stationForID("a")->name));
        QVERIFY(rows.cacheBytes() > unread);
    }

    void doubleClickPlaysThatRow() {
        TableRig t;
        // A double click follows a click: the test sends the double click event alone.
        const QPoint at = t.cellCentre(t.rowOf("b"));
        QTest::mouseClick(t.table.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t.table.viewport(), Qt::LeftButton, {}, at);
        // Polled, because playing may begin only after the event loop has turned.
        QTRY_VERIFY(t.m.player().station() && t.m.player().station()->id == "b");
    }

    // A plain click on the heart's cell is enough. The mark and the accessible text are read
    // before and after, since the text names what the next click will do and so has to flip with
    // the mark.
    void heartColumnTogglesTheFavourite() {
        TableRig t;
        const int row = t.rowOf("a");
        QVERIFY(!t.table.rows()
                     .index(row, Column::favoriteColumn)
                     .data(StationTableModel::IsFavoriteRole)
                     .toBool());
        QCOMPARE(t.table.rows().index(row, Column::favoriteColumn).data(Qt::AccessibleTextRole).toString(),
                 QString("Add to Favorites"));
        QTest::mouseClick(t.table.viewport(), Qt::LeftButton, {}, t.cellCentre(row, Column::favoriteColumn));
        QTRY_VERIFY(t.m.library().isFavorite("a"));
        QVERIFY(t.table.rows()
                    .index(row, Column::favoriteColumn)
                    .data(StationTableModel::IsFavoriteRole)
                    .toBool());
        QCOMPARE(t.table.rows().index(row, Column::favoriteColumn).data(Qt::AccessibleTextRole).toString(),
                 QString("Remove from Favorites"));
    }

    // A click inside the selection acts on the whole selection; a click on a row outside it acts
    // on that row alone, whatever is selected elsewhere.
    void contextMenuActsOnTheClickedRowOrTheSelection() {
        TableRig t;
        t.m.setSelection({"a", "c"});
        // Builds the menu for a point without opening it, so the test is not held up by a popup.
        // The test owns the result.
        std::unique_ptr<QMenu> menu(t.table.contextMenuAt(t.cellCentre(t.rowOf("a"))));
        QVERIFY(menu);
        QVERIFY(menu->findChild<QAction*>("menuAddAllToFavorites"));
        // The identifiers come in display order: "c" has more plays and is first, although the
        // selection names "a" first.
        QCOMPARE(t.table.actedOnIDs(t.rowOf("a")), std::vector<std::string>({"c", "a"}));
        QCOMPARE(t.table.actedOnIDs(t.rowOf("b")), std::vector<std::string>({"b"}));
        // Replacing the pointer's menu deletes the one before it. The single-station toggle shows
        // that the selection of two was left out.
        menu.reset(t.table.contextMenuAt(t.cellCentre(t.rowOf("b"))));
        QVERIFY(menu->findChild<QAction*>("menuToggleFavorite"));
        // Below the last row there is nothing to act on and no menu.
        t.m.editFilter([](StationFilter& f) { f.text = "alpha"; });
        QVERIFY(!t.table.contextMenuAt(QPoint(20, t.table.viewport()->height() - 5)));
    }

    // Plays a drag by hand: the mime data is taken from the table's model and carried to the
    // sidebar in two made-up events, since a real drag would need the window system.
    void twoDraggedRowsDroppedOnAFolderMoveBoth() {
        TableRig t;
        AppModel& m = t.m;
        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Rock & Roll"); });
        // Dragging copies and does not move: a station filed in a folder stays in the list.
        QCOMPARE(t.table.rows().supportedDragActions(), Qt::DropActions(Qt::CopyAction));
        m.setSelection({"a", "b"});
        std::unique_ptr<QMimeData> data(t.table.rows().mimeData(t.table.selectionModel()->selectedIndexes()));
        QVERIFY(data);
        // The selection has an index for every cell of both rows, yet the text has two lines: a
        // row counts once, however many of its cells are selected.
        QCOMPARE(data->text().split('\n').size(), 2);
        QVERIFY(data->hasFormat(StationDrag::mimeType));

        Sidebar sidebar(m);
        sidebar.resize(230, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QModelIndex target;
        for (int r = 0; r < sidebar.rows().rowCount(); ++r)
            if (sidebar.rows().index(r, 0).data().toString() == "Rock & Roll")
                target = sidebar.rows().index(r, 0);
        // The folder is found by its title among the sidebar's rows. If it was not there, the drop
        // below would have no place to land.
        QVERIFY(target.isValid());
        QWidget* viewport = sidebar.view().viewport();
        const QPoint at = sidebar.view().visualRect(target).center();
        // A drop follows an enter in Qt's drag protocol, so both events are sent, to the viewport
        // and at the same point. They hold just a pointer to the mime data, which therefore has to
        // outlive them.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        // Both stations must arrive in the folder, and not merely the one under the pointer when
        // the drag began.
        QTRY_COMPARE(m.library().favoritesInFolder(folder).size(), size_t(2));
        QVERIFY(m.library().isFavorite("a") && m.library().isFavorite("b"));
    }

    // The widths come from a static function of the total width, so the rules can be checked
    // without a window.
    void columnsFitTheWidth() {
        // At the window's smallest the columns shrink towards their minimums and still fill the width.
        const std::vector<int> narrow = StationTable::fittedWidths(720);
        // The heart's column has a fixed width and is not among the fitted ones, so the sum starts
        // with it; only then can it come to exactly 720.
        int sum = StationTable::favoriteWidth;
        for (size_t c = 0; c < narrow.size(); ++c) {
            QVERIFY(narrow[c] >= StationTable::columnWidths[c].minimum);
            sum += narrow[c];
        }
        QCOMPARE(sum, 720);
        // The tags and the name give way first; the format keeps its width.
        QCOMPARE(narrow[2], StationTable::columnWidths[2].minimum);
        QCOMPARE(narrow[3], StationTable::columnWidths[3].ideal);
        // Narrower than every minimum: the minimums, and the table scrolls sideways.
        const std::vector<int> tiny = StationTable::fittedWidths(300);
        for (size_t c = 0; c < tiny.size(); ++c) QCOMPARE(tiny[c], StationTable::columnWidths[c].minimum);
        const std::vector<int> wide = StationTable::fittedWidths(1200);
        // Spare room goes to the first column, which grows past its ideal, while a number column
        // such as index 4 does not.
        QVERIFY(wide[0] > StationTable::columnWidths[0].ideal);
        QCOMPARE(wide[4], StationTable::columnWidths[4].ideal);
    }

    // Repeats the check of the widths with a real header in a large font, where the titles and not
    // the fixed numbers set the limit.
    void noHeaderIsNarrowerThanItsTitleInALargeFont() {
        // The font belongs to the whole application, so it is kept here and put back at the end.
        const QFont saved = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        {
            // The inner block destroys the list and the rig before the font is changed back, so no
            // widget built in the large font sees the change.
            ViewRig rig;
            AppModel& m = rig.make();
            StationListView list(m, nullptr);
            // The list beside the sidebar in the main window at its smallest.
            list.resize(980 - 230, 500);
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            QHeaderView* header = list.table().horizontalHeader();
            // Stops before the heart's column, which has an empty title.
            for (int c = 0; c < StationTableModel::favoriteColumn; ++c) {
                const QString title = list.table().model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                         qPrintable(QStringLiteral("%1: %2 < %3")
                                        .arg(title)
                                        .arg(header->sectionSize(c))
                                        .arg(header->sectionSizeHint(c))));
            }
            // A column narrowed by hand stops at its title too.
            header->resizeSection(StationTableModel::playsColumn, 10);
            // Ten pixels were asked for, and the header has to stop at the width its title needs.
            QCOMPARE(header->sectionSize(StationTableModel::playsColumn),
                     header->sectionSizeHint(StationTableModel::playsColumn));
            QVERIFY(grabs::saveLightAndDark(list, QStringLiteral("station-list-14pt-750x500")));
        }
        QApplication::setFont(saved);
    }

    // Draws the list over the bundled snapshot, with rows in many different states, and saves
    // eight pictures: for each palette the table at two sizes, the notes in Favorites and a
    // context menu.
    void grabsOfTheSnapshot() {
        ViewRig rig;
        AppModel& m =
            rig.ModelRig::make(false, tolvane::resourcePath(QStringLiteral("stations.json")).toStdString());
        const std::optional<Catalog> snapshot = m.catalogStore().loadSnapshot();
        // The positions used below, and the first 30 rows whose logos are awaited, take a large
        // catalog for granted; a missing or cut-down snapshot stops the test here.
        QVERIFY(snapshot && snapshot->stations.size() >= 10000);
        // The stations are put in a new catalog dated by the rig's clock and marked as coming from
        // the directory.
        m.setCatalog(Catalog(snapshot->stations, rig.clock.now(), Catalog::Source::directory));
        m.rebuildIndex();
        WindowRegistry windows;
        MainWindow window(m, windows);
        // The logos come from a stand-in, so the grab needs no network.
        QTemporaryDir logoFolder;
        LogoCache::Options options;
        options.folder = logoFolder.path();
        // The cache writes into the temporary folder and the list draws from the cache. Declared
        // in this order, they are destroyed the other way round, the list first and the folder
        // last.
        LogoCache logos(std::make_shared<TileTransport>(), options);
        StationListView list(m, &logos);
        QCOMPARE(list.table().rows().rowCount(), int(m.results().size()));
        QVERIFY(m.results().size() > 5000);
        // The main window's list is the one screen of the list sections.
        QCOMPARE(window.listView().objectName(), QString("listPage"));

        // The row that plays, the selected row and the favorites have different positions, 2, 4,
        // and 1 and 6, so each look can be told apart in the picture.
        m.player().setStation(m.results()[2]);
        m.player().setState({Kind::playing, {}});
        m.setSelection({m.results()[4].id});
        m.editLibrary([&](Library& lib) {
            lib.addFavorite(m.results()[1], std::nullopt, m.clock().now());
            lib.addFavorite(m.results()[6], std::nullopt, m.clock().now());
        });
        // Favourites with every kind of note: removed, hidden, hidden by the explicit filter, a failed check.
        const Station explicitOne = [&] {
            // Returns the first explicit station of the snapshot. If it has none, an ordinary row
            // stands in, and the picture lacks that note but the test still runs.
            for (const Station& s : snapshot->stations)
                if (s.isExplicit()) return s;
            return m.results()[9];
        }();
        const Station failing = [&] {
            for (const Station& s : snapshot->stations)
                if (!s.lastCheckOK) return s;
            return m.results()[10];
        }();
        m.setHideExplicit(true);
        // Copies and not references, because the changes below can alter the results these
        // positions refer to. They are read after the explicit filter is switched on, so they
        // count in the list as it then stands.
        const Station removed = m.results()[7];
        const Station hidden = m.results()[8];
        m.editLibrary([&](Library& lib) {
            // All four become favorites first: Favorites is where the notes are drawn, and a note
            // for a removed or filtered station needs the row to be there.
            for (const Station& s : {removed, hidden, explicitOne, failing})
                lib.addFavorite(s, std::nullopt, m.clock().now());
            lib.removed.insert(removed.id);
            lib.hide(hidden.id);
        });

        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            for (const QSize size : {QSize(750, 540), QSize(1050, 760)}) {
                list.resize(size);
                list.show();
                QVERIFY(QTest::qWaitForWindowExposed(&list));
                list.grab();  // asks for the logos of the rows on screen
                // Looks at the first 30 results, a fixed number counted from the top of the
                // unscrolled list.
                const auto loading = [&] {
                    for (size_t i = 0; i < 30; ++i)
                        if (logos.state(StationIcon::logoAddress(m.results()[i])) ==
                            LogoCache::State::loading)
                            return true;
                    return false;
                };
                QTRY_VERIFY(!loading());
                // A logo that has finished loading still has to be painted, so the list gets a
                // moment for that before it is saved.
                QTest::qWait(50);
                const QString name =
                    QStringLiteral("station-table-%1-%2.png")
                        .arg(size.width() > 800 ? "default" : "minimum", dark ? "dark" : "light");
                QVERIFY(grabs::save(list, name));
            }
            // The notes under the names, in Favorites.
            m.selectSection(Section::favorites());
            list.resize(1050, 400);
            QCoreApplication::processEvents();
            QVERIFY(
                grabs::save(list, QStringLiteral("station-table-notes-%1.png").arg(dark ? "dark" : "light")));
            // Back to the full list, for the menu here and for the table pictures of the next
            // palette.
            m.selectSection(Section::browse());
            std::unique_ptr<QMenu> menu(list.table().contextMenuAt(
                list.table().visualRect(list.table().rows().index(4, 0)).center()));
            QVERIFY(menu);
            // The menu is never opened, so nothing else has given it its size before the grab.
            menu->adjustSize();
            QVERIFY(grabs::save(*menu, QStringLiteral("station-menu-%1.png").arg(dark ? "dark" : "light")));
        }
        // Later tests expect the light palette set at the start.
        grabs::useFusion(grabs::lightPalette());
    }
};

// Supplies main() with an application object, which widgets need. The moc file included after it
// holds the meta-object code of the class above, which is declared in a source file and not in a
// header.
QTEST_MAIN(StationTableTest)
#include "StationTable_test.moc"
