/*
 * Drives the list page through the model and checks what it shows in answer: the table or the
 * empty state, the filter bar's slot and the footer. A ListRig makes the model and a visible view;
 * a test then edits the filter, section, library or directory state, and reads child widgets by
 * object name. Since most checks follow a model change directly, the view has to be up to date
 * when the setter returns. One test counts paints and resets to hold the page to a single redraw,
 * and the last one saves pictures of the empty states.
 */
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include "app/interfaces/MusicSearch.h"
#include "app/views/list/EmptyList.h"
#include "app/views/list/ListFooter.h"
#include "app/views/list/StationListView.h"
#include "app/views/list/StationTable.h"
#include "app/views/list/StationTableModel.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/BusyIndicator.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// Counts the paints an object receives.
class PaintCounter : public QObject {
public:
    // Watches without owning. Qt drops the filter when either object is destroyed, so the counter
    // may go before or after the widget it watches.
    explicit PaintCounter(QObject* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false passes the event on, so the watched widget still paints itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Lets every posted event, zero timer and update that is due run, a few rounds over.
void settle() {
    // One round is not enough, because an event handled in it may post another or start a zero
    // timer; the later rounds pick those up.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

}  // namespace

namespace {

// The order of the members matters: the view uses the model inside the rig, so it is built last
// and destroyed first.
struct ListRig {
    ViewRig rig;
    AppModel& m;
    StationListView view;
    // The offline model starts without the small catalog and is given its 12 stations here; the
    // index is rebuilt so that the list shows them.
    explicit ListRig(bool offline = false)
        : m(offline ? rig.ModelRig::make(false, std::nullopt, true) : rig.make()), view(m, nullptr) {
        if (offline) {
            m.setCatalog(ViewRig::smallCatalog(12, rig.clock.now()));
            m.rebuildIndex();
        }
        view.resize(750, 540);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    template <class W>
    W* child(const char* name) {
        return view.findChild<W*>(QString::fromLatin1(name));
    }
    // Asks whether the widget would be visible within the view, whatever the window's own state. A
    // missing widget counts as not shown, so a negated check passes for a hidden widget and for an
    // absent one.
    bool shown(const char* name) {
        QWidget* w = child<QWidget>(name);
        return w && w->isVisibleTo(&view);
    }
    void noMatch(const std::string& text = "zzz no such station") {
        m.editFilter([&](StationFilter& f) { f.text = text; });
    }
};

}  // namespace

class StationListViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void tableOrEmptyStateWithTheFilterBarAbove() {
        ListRig r;
        QCOMPARE(r.view.objectName(), QString("listPage"));
        QCOMPARE(r.view.shownContent(), &r.view.table());
        QCOMPARE(r.view.table().rows().rowCount(), 12);
        r.noMatch();
        QCOMPARE(r.view.shownContent(), &r.view.emptyList());
        r.m.editFilter([](StationFilter& f) { f.text.clear(); });
        QCOMPARE(r.view.shownContent(), &r.view.table());

        auto* slot = r.child<QWidget>("filterBarSlot");
        QVERIFY(slot);
        QCOMPARE(slot->layout()->contentsMargins(), QMargins());
        auto* bar = new QLabel("bar");
        r.view.setFilterBar(bar);
        QCOMPARE(bar->parentWidget(), slot);
        // The table's position is mapped to the page's coordinates, since the slot's geometry is
        // relative to its own parent.
        QVERIFY(slot->geometry().bottom() < r.view.table().mapTo(&r.view, QPoint(0, 0)).y());
        QPointer<QLabel> old = bar;
        r.view.setFilterBar(new QLabel("other"));
        // The page owns the bar it was given, so replacing it must destroy the old one. The check
        // polls because the deletion may wait for the event loop.
        QTRY_VERIFY(old.isNull());
    }

    // Back from a search to the whole list: the table is reset once and painted once, with its
    // scroll bar and columns in place, whether the search's rows needed a scroll bar or not.
    void clearingTheSearchPaintsTheTableOnce_data() {
        // Among the numbers 1 to 300, 17 begins 11 of them (17 and 170 to 179) and 1 begins 111,
        // which is the difference between fitting the page and needing a scroll bar.
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("scrolledBefore");
        QTest::newRow("a few rows") << "Station 17" << false;
        QTest::newRow("rows to scroll") << "Station 1" << true;
    }

    void clearingTheSearchPaintsTheTableOnce() {
        QFETCH(QString, search);
        QFETCH(bool, scrolledBefore);
        ListRig r(true);
        r.m.setCatalog(ViewRig::smallCatalog(300, r.rig.clock.now()));
        r.m.rebuildIndex();
        r.m.editFilter([&](StationFilter& f) { f.text = search.toStdString(); });
        // The paints of the narrowed list have to be over before the counter is attached, or they
        // would be counted with those of clearing the search.
        settle();
        StationTable& table = r.view.table();
        QCOMPARE(table.verticalScrollBar()->isVisible(), scrolledBefore);
        PaintCounter counter(table.viewport());
        QSignalSpy resets(&table.rows(), &QAbstractItemModel::modelReset);
        r.m.editFilter([](StationFilter& f) { f.text.clear(); });
        // First waits for a paint to arrive, then settles again, so that a second paint following
        // the first would still be counted before the comparison with one.
        QTRY_VERIFY(counter.paints > 0);
        settle();
        QCOMPARE(table.rows().rowCount(), 300);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(counter.paints, 1);
        QVERIFY(table.verticalScrollBar()->isVisible());
        QVERIFY(!table.horizontalScrollBar()->isVisible());
    }

    void emptyStatesBySection() {
        ListRig r;
        AppModel& m = r.m;
        // The labels are looked up on each call, so the helpers read what the page holds now, even
        // if a section change replaced them.
        const auto title = [&] { return r.child<QLabel>("emptyTitle")->text(); };
        const auto symbol = [&] { return r.child<QLabel>("emptySymbol")->property("symbol").toString(); };

        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Empty"); });
        m.selectSection(Section::favorites(folder));
        QCOMPARE(title(), QString("No favorites here yet"));
        QCOMPARE(symbol(), QString("heart"));
        QVERIFY(r.shown("emptyDetail"));
        QCOMPARE(
            r.child<QLabel>("emptyDetail")->text(),
            QString("Click the heart next to a station, or drag stations onto a folder in the sidebar."));

        m.selectSection(Section::hidden());
        QCOMPARE(title(), QString("No hidden stations"));
        QVERIFY(!r.shown("emptySymbol") && !r.shown("emptyDetail"));
        QVERIFY(!r.shown("clearFilters") && !r.shown("searchWholeDirectory"));

        m.selectSection(Section::recents());
        QCOMPARE(title(), QString("Stations you play show up here"));
        QCOMPARE(symbol(), QString("clock"));

        // All Stations with nothing to widen: no button.
        m.selectSection(Section::browse());
        // No station has this country, so the list is empty through a filter and without a search
        // text: there is something to clear but nothing to look for in the directory.
        m.editFilter([](StationFilter& f) { f.countries = {"ZZ"}; });
        QCOMPARE(r.view.shownContent(), &r.view.emptyList());
        QCOMPARE(title(), QString("No stations match"));
        QCOMPARE(symbol(), QString("magnifyingglass"));
        QVERIFY(r.shown("clearFilters"));
        QVERIFY(!r.shown("searchWholeDirectory"));
        r.child<QPushButton>("clearFilters")->click();
        QCOMPARE(m.filter().activeCount(), 0);
        QCOMPARE(r.view.shownContent(), &r.view.table());

        // Two spaces count as a search text.
        r.noMatch("  ");
        m.editFilter([](StationFilter& f) { f.countries = {"ZZ"}; });
        QVERIFY(r.shown("searchWholeDirectory"));
        // With a directory query set, the list is widened already and the offer goes away.
        m.setDirectoryQuery("jazz");
        QVERIFY(!r.shown("searchWholeDirectory"));
    }

    void footerCountsAndOffersTheDirectory() {
        ListRig r;
        AppModel& m = r.m;
        const auto count = [&] { return r.child<QLabel>("footerCount")->text(); };
        QCOMPARE(count(), QString("%1 stations").arg(r.view.table().rows().rowCount()));
        QVERIFY(!r.shown("footerDirectoryLink") && !r.shown("footerRefreshing"));

        r.m.editFilter([](StationFilter& f) { f.text = "Station 12"; });
        // One match gives the singular; zero, below, takes the plural again.
        QCOMPARE(count(), QString("1 station"));
        r.noMatch("Rock & “Roll” ");
        QCOMPARE(count(), QString("0 stations"));
        QVERIFY(r.shown("footerDirectoryLink"));
        // The link quotes the search text as typed: the ampersand is not doubled, and the inner
        // quotes and the trailing blank stay.
        QCOMPARE(r.child<QAbstractButton>("footerDirectoryLink")->text(),
                 QString("Search all of Radio Browser for “Rock & “Roll” ”"));
        m.setDirectorySearching(true);
        // The spinner, the note that the directory is included and the link take turns in one
        // place: searching hides the link, and so does a query already set.
        QVERIFY(r.shown("footerDirectorySpinner") && !r.shown("footerDirectoryLink"));
        m.setDirectorySearching(false);
        m.setDirectoryQuery("Rock");
        QVERIFY(r.shown("footerDirectoryIncluded") && !r.shown("footerDirectoryLink"));
        QCOMPARE(r.child<QLabel>("footerDirectoryIncluded")->text(),
                 QString("Including the whole directory"));
        // Clears the query, so that the sections below start from the state in which the link can
        // be offered.
        m.setDirectoryQuery(std::nullopt);

        // Only the directory's own sections offer it: a mood board does, Favorites and Recents do not.
        m.selectSection(Section::moodBoard("latenight"));
        r.noMatch("x");
        QVERIFY(r.shown("footerDirectoryLink"));
        for (const Section& s : {Section::favorites(), Section::recents()}) {
            m.selectSection(s);
            // The text is set again after the switch, so the check does not depend on a filter
            // surviving a change of section.
            r.noMatch("x");
            QVERIFY(!r.shown("footerDirectoryLink") && !r.shown("footerDirectoryIncluded"));
        }

        m.setRefreshing(true);
        QVERIFY(r.shown("footerRefreshing") && r.shown("footerRefreshingSpinner"));
        QCOMPARE(r.child<QLabel>("footerRefreshing")->text(), QString("Updating stations…"));
        m.setRefreshing(false);
        QVERIFY(!r.shown("footerRefreshing"));

        auto* credit = r.child<QAbstractButton>("footerCredit");
        QCOMPARE(credit->text(), QString("Data from %1").arg(directoryWebsiteURL().host()));
        credit->click();
        QCOMPARE(r.rig.desktop.opened, std::vector<QUrl>{directoryWebsiteURL()});
    }

    void offlineNeverOffersTheDirectory() {
        ListRig r(true);
        r.noMatch("jazz");
        QVERIFY(!r.shown("footerDirectoryLink") && !r.shown("footerDirectorySpinner"));
        QVERIFY(!r.shown("searchWholeDirectory"));
    }

    // Saves 16 pictures: four empty states, in two palettes and at two sizes.
    void grabsOfEachEmptyState() {
        ListRig r;
        AppModel& m = r.m;
        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Empty"); });
        struct Case {
            const char* name;
            std::function<void()> show;
        };
        const std::vector<Case> cases{
            {"browse",
             [&] {
                 m.selectSection(Section::browse());
                 m.editFilter([](StationFilter& f) {
                     f.text = "nothing like this";
                     f.countries = {"ZZ"};
                 });
             }},
            {"favorites", [&] { m.selectSection(Section::favorites(folder)); }},
            {"recents", [&] { m.selectSection(Section::recents()); }},
            {"hidden", [&] { m.selectSection(Section::hidden()); }},
        };
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            for (const Case& c : cases) {
                // Runs again for each palette and size pair's state, so a case must bring the page
                // to its empty state from whichever section was shown before it.
                c.show();
                QCOMPARE(r.view.shownContent(), &r.view.emptyList());
                for (const QSize size : {QSize(750, 540), QSize(1050, 760)}) {
                    r.view.resize(size);
                    QCoreApplication::processEvents();
                    QVERIFY(grabs::save(r.view, QStringLiteral("station-list-empty-%1-%2-%3.png")
                                                    .arg(c.name, size.width() > 800 ? "default" : "minimum",
                                                         dark ? "dark" : "light")));
                }
            }
        }
        // The palette belongs to the whole application, so the light one is put back for whatever
        // runs next.
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(StationListViewTest)
#include "StationListView_test.moc"
