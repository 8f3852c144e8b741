/*
 * Exercises the map browsing view against a live model: pins grouped by country or by city, the
 * note about stations without a place, the list that opens for a picked pin, and the rows in that
 * list. Most tests build a small hand-made world, put the view on screen, drive it with clicks,
 * keys or emitted camera signals, and then compare pins, list and note. The view's rebuild counter
 * is the shared yardstick: tests check how often pins were rebuilt as well as what they show.
 * Camera moves set the level, with 18 degrees of longitude as the border, while catalogue, setting
 * and hiding changes come in through the model. The last tests use a large station snapshot for
 * crowded pins and saved images.
 */
#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "app/WindowRegistry.h"
#include "app/views/map/ClusterList.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/MapBrowseView.h"
#include "app/views/map/WorldMapWidget.h"
#include "app/views/shell/MainWindow.h"
#include "support/GrabSheet.h"
#include "support/Snapshot.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// Builds a station from the few values the map tests vary. Name and URL derive from the id, so
// "muc" becomes "Radio muc", and the fixed state, codec and bitrate are what the row description
// check later expects. Passing no coordinates leaves the country code as the sole hint of a place,
// and an empty code removes that too.
Station placed(std::string id, std::string countryCode, std::optional<double> lat, std::optional<double> lon,
               int64_t clicks, bool isExplicit = false, bool working = true) {
    StationFields f{.id = id, .name = "Radio " + id, .url = "https://stream.example/" + id};
    // A station counts as explicit here through its tag.
    if (isExplicit) f.tags = {"explicit"};
    f.countryCode = std::move(countryCode);
    f.state = "Somewhere";
    f.codec = "MP3";
    f.bitrate = 128;
    f.lastCheckOK = working;
    f.clickCount = clicks;
    f.latitude = lat;
    f.longitude = lon;
    return testStation(std::move(f));
}

// Berlin (three), Munich, a German station placed only by its country, Paris (two and an explicit
// one), one that nothing places and a broken one.
std::vector<Station> smallWorld() {
    return {placed("ber1", "DE", 52.52, 13.40, 90),
            placed("ber2", "DE", 52.51, 13.38, 70),
            placed("ber3", "DE", 52.53, 13.41, 50),
            placed("muc", "DE", 48.14, 11.58, 80),
            placed("de-only", "DE", std::nullopt, std::nullopt, 10),
            placed("par1", "FR", 48.86, 2.35, 60),
            placed("par2", "FR", 48.85, 2.34, 40),
            placed("par-x", "FR", 48.86, 2.36, 100, true),
            placed("nowhere", "", std::nullopt, std::nullopt, 5),
            placed("broken", "FR", 48.86, 2.35, 500, false, false)};
}

// Puts in a new catalogue and then rebuilds the model's index over it, in that order, so the index
// matches the stations just set. A test below expects the pair of calls to cost the view one
// rebuild, not two.
void setCatalog(AppModel& m, std::vector<Station> stations) {
    m.setCatalog(Catalog(std::move(stations), m.clock().now(), Catalog::Source::directory));
    m.rebuildIndex();
}

// Keeps the order of the input, so comparisons against a string list check the sorting as well as
// the membership.
QStringList ids(const std::vector<StationCluster>& clusters) {
    QStringList out;
    for (const auto& c : clusters) out << QString::fromStdString(c.id);
    return out;
}

QStringList ids(const std::vector<Station>& stations) {
    QStringList out;
    for (const auto& s : stations) out << QString::fromStdString(s.id);
    return out;
}

// Returns a pointer into the given vector, or null when no cluster has the id. The pointer is good
// only while that vector is unchanged, so look it up again after anything that may rebuild the
// pins.
const StationCluster* find(const std::vector<StationCluster>& clusters, const std::string& id) {
    auto it = std::find_if(clusters.begin(), clusters.end(), [&](const auto& c) { return c.id == id; });
    return it == clusters.end() ? nullptr : &*it;
}

// Only the longitude span matters to the level. The value before it is kept at half, so a span of
// 10 gives 5 and 10.
MapRegion withSpan(double longitudeSpan) {
    return {50, 10, longitudeSpan / 2, longitudeSpan};
}

// The model with the small world, and the map browser on screen.
struct Screen {
    // The order of these members matters: the model reference is taken from the rig, and the view
    // is built over the model. Destruction runs in reverse, so the view is gone before the rig.
    ViewRig rig;
    AppModel& m = rig.make();
    std::unique_ptr<MapBrowseView> view;

    explicit Screen(std::vector<Station> stations = smallWorld(), QSize size = {750, 600}) {
        setCatalog(m, std::move(stations));
        view = std::make_unique<MapBrowseView>(m);
        view->resize(size);
        view->show();
        // A window that fails to appear gives only a warning here, and the test goes on to its own
        // checks.
        if (!QTest::qWaitForWindowExposed(view.get())) qWarning("map browser not exposed");
    }
    // Saves a grab once the map's outlines are drawn at its scale.
    bool save(const QString& name) {
        // Each poll grabs the view to force a paint, discards that image and then asks whether the
        // map was drawn in full. The file is written only if that came true before the wait ran
        // out.
        return QTest::qWaitFor([&] { return view->grab(), map().drawnInFull(); }) && grabs::save(*view, name);
    }

    WorldMapWidget& map() { return view->map(); }
    const std::vector<StationCluster>& pins() { return view->map().clusters(); }
    // Ends a camera move showing this many degrees of longitude, as the map reports one.
    void cameraEnds(double longitudeSpan) { emit map().cameraChangeEnded(withSpan(longitudeSpan)); }
    // Clicks where the map says the pin's centre is, so the pin must exist at the present level. A
    // failed check returns from this helper alone; the calling test carries on with its next line.
    void clickPin(const std::string& id) {
        const auto at = map().pinCenter(QString::fromStdString(id));
        QVERIFY2(at, id.c_str());
        QTest::mouseClick(&map(), Qt::LeftButton, Qt::NoModifier, at->toPoint());
    }
};

}  // namespace

// Qt Test runs each private slot as a test, apart from init() and the slots ending in _data, which
// supply the rows for the test of the same name.
class MapBrowseViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a dark palette left behind by an earlier one
    // does not carry over.
    void init() { grabs::useFusion(grabs::lightPalette()); }

    void theFirstShowBuildsCountryPinsAndTheNote() {
        Screen s;
        // The first show accounts for one build, which is the baseline for the counts in the other
        // tests.
        QCOMPARE(s.view->reclusterCount(), 1);
        QCOMPARE(s.view->level(), MapClusters::Level::country);
        QCOMPARE(ids(s.pins()), QStringList({"country-DE", "country-FR"}));
        // Most played first; the country-only station joins its country; no explicit or broken one.
        QCOMPARE(find(s.pins(), "country-DE")->stationIDs,
                 (std::vector<std::string>{"ber1", "muc", "ber2", "ber3", "de-only"}));
        // The explicit station with 100 plays and the broken one with 500 would both stand ahead
        // of par1 with 60 if they were let in.
        QCOMPARE(find(s.pins(), "country-FR")->stationIDs, (std::vector<std::string>{"par1", "par2"}));
        QCOMPARE(s.view->noteText(), QString("1 station has no map location; find it in All Stations."));
        auto* note = s.view->findChild<QLabel*>("mapNote");
        QVERIFY(note->isVisible());
        // QRect's bottom is y + height - 1, so in a view 600 high a margin of 10 pixels puts the
        // note's last row at 589.
        QCOMPARE(note->geometry().bottomLeft(), QPoint(10, s.view->height() - 1 - 10));
        // Coming on screen again with pins builds nothing.
        s.view->hide();
        s.view->show();
        QCOMPARE(s.view->reclusterCount(), 1);
    }

    void anEmptyCatalogGivesNoPinsAndNoNote() {
        // The empty vector has to be passed explicitly, since leaving the argument out gives the
        // small world.
        Screen s(std::vector<Station>{});
        QVERIFY(s.pins().empty());
        QCOMPARE(s.view->noteText(), QString());
        QVERIFY(!s.view->findChild<QLabel*>("mapNote")->isVisible());
    }

    void theLevelFollowsTheSpanOnlyWhenItCrosses18() {
        Screen s;
        struct Step {
            double span;
            MapClusters::Level level;
            int rebuilds;
        };
        // Exactly 18 still counts as country, and anything below is city. The count starts at 1
        // from the first show and rises only on the steps to 17.9, back to 18 and down to 0.5,
        // which gives 4; moves within one level leave it alone.
        const Step steps[] = {{18, MapClusters::Level::country, 1}, {17.9, MapClusters::Level::city, 2},
                              {10, MapClusters::Level::city, 2},    {17.9999, MapClusters::Level::city, 2},
                              {18, MapClusters::Level::country, 3}, {250, MapClusters::Level::country, 3},
                              {0.5, MapClusters::Level::city, 4}};
        for (const Step& step : steps) {
            s.cameraEnds(step.span);
            QCOMPARE(s.view->level(), step.level);
            QCOMPARE(s.view->reclusterCount(), step.rebuilds);
        }
        QCOMPARE(s.map().level(), MapClusters::Level::city);
        // Berlin, Paris, Munich.
        QCOMPARE(s.pins().size(), size_t(3));
        // The order fits the number of stations: three, two, one.
        QCOMPARE(s.pins()[0].stationIDs, (std::vector<std::string>{"ber1", "ber2", "ber3"}));
        QCOMPARE(s.pins()[1].stationIDs, (std::vector<std::string>{"par1", "par2"}));
        QCOMPARE(s.pins()[2].stationIDs, (std::vector<std::string>{"muc"}));
        // At the city level the country-only station has no place either.
        QCOMPARE(s.view->noteText(), QString("2 stations have no map location; find them in All Stations."));
        // One station reads in the singular in the list's header.
        s.view->pick(s.pins()[2]);
        QCOMPARE(s.view->clusterList()->findChild<QLabel*>("clusterCount")->text(), QString("1 station"));
    }

    void zoomingInRebuildsOnceWhenTheSpanFirstDropsBelow18() {
        Screen s;
        QSignalSpy ended(&s.map(), &WorldMapWidget::cameraChangeEnded);
        s.map().setFocus();
        int crossings = 0;
        double span = s.map().region().longitudeSpan;
        for (int step = 0; step < 7; ++step) {
            QTest::keyClick(&s.map(), Qt::Key_Plus);
            // Waits for the report of this key press before sending the next, so that each press
            // is matched with one finished camera move and its span.
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), step + 1, 3000);
            const double next = ended.last().at(0).value<MapRegion>().longitudeSpan;
            // Uses the same border as the view: a span of exactly 18 is still on the country side,
            // so a step from 18 to 17 would count and one from 17 to 12 would not.
            if (span >= 18 && next < 18) ++crossings;
            span = next;
            QCOMPARE(s.view->level(), MapBrowse::levelForLongitudeSpan(span));
        }
        QVERIFY(span < 18 / 4.0);  // went well past the threshold
        QCOMPARE(crossings, 1);
        // One build for the first show and one for the single crossing, although the camera ended
        // seven moves.
        QCOMPARE(s.view->reclusterCount(), 2);
    }

    void clickingAPinListsItsStations() {
        Screen s;
        QVERIFY(!s.view->clusterList());
        s.clickPin("country-DE");
        QVERIFY(s.view->picked());
        QCOMPARE(s.view->picked()->id, std::string("country-DE"));
        QCOMPARE(s.map().selectedClusterID(), QString("country-DE"));
        ClusterList* list = s.view->clusterList();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->width(), ClusterList::listWidth);
        QVERIFY(s.view->findChild<QFrame*>("clusterDivider")->isVisible());
        QCOMPARE(list->findChild<QLabel*>("clusterTitle")->text(),
                 QString::fromStdString(s.view->picked()->title));
        QCOMPARE(list->findChild<QLabel*>("clusterCount")->text(), QString("5 stations"));
        QCOMPARE(ids(list->stations()), QStringList({"ber1", "muc", "ber2", "ber3", "de-only"}));
        QCOMPARE(list->list().model()->rowCount(), 5);
        QCOMPARE(list->list().model()->index(1, 0).data(Qt::AccessibleTextRole), QVariant("Radio muc"));
        QCOMPARE(list->list().model()->index(1, 0).data(Qt::AccessibleDescriptionRole),
                 QVariant(QStringLiteral("Somewhere \u00b7 MP3 \u00b7 128 kbps")));

        // Another pin replaces the list; ids the model does not know are left out, the count stays
        // the cluster's.
        StationCluster stale = *find(s.pins(), "country-FR");
        // The copy now holds par1, gone and par2: three ids, of which the model can resolve two.
        // That gives two rows under a header saying 3 stations.
        stale.stationIDs.insert(stale.stationIDs.begin() + 1, "gone");
        s.view->pick(stale);
        // The list being replaced may stay a child of the view until the event loop has run, so
        // this polls until one is left.
        QTRY_VERIFY(s.view->findChildren<ClusterList*>().size() == 1);
        // The earlier pointer belonged to the replaced list and must be fetched again.
        list = s.view->clusterList();
        QCOMPARE(ids(list->stations()), QStringList({"par1", "par2"}));
        QCOMPARE(list->findChild<QLabel*>("clusterCount")->text(), QString("3 stations"));
    }

    void thePickedClusterSurvivesALevelChange() {
        Screen s;
        s.clickPin("country-FR");
        ClusterList* list = s.view->clusterList();
        s.cameraEnds(10);
        QCOMPARE(s.view->level(), MapClusters::Level::city);
        QCOMPARE(s.view->picked()->id, std::string("country-FR"));
        // The same pointer as before the move: the open list is kept when the pins around it are
        // rebuilt.
        QCOMPARE(s.view->clusterList(), list);
        QCOMPARE(ids(list->stations()), QStringList({"par1", "par2"}));
        // No city pin carries the picked id, so none shows as selected.
        QVERIFY(!find(s.pins(), "country-FR"));
        QVERIFY(!s.map().pinCenter(s.map().selectedClusterID()));
    }

    void closingTheListGivesTheMapTheFullWidth() {
        Screen s;
        s.clickPin("country-DE");
        // The comparison is strict because the divider takes some width besides the list. It polls
        // because the layout may settle only after events are handled.
        QTRY_VERIFY(s.map().width() < s.view->width() - ClusterList::listWidth);
        auto* close = s.view->clusterList()->findChild<QToolButton*>("clusterClose");
        QCOMPARE(close->accessibleName(), QString("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!s.view->picked());
        QVERIFY(!s.view->clusterList());
        QCOMPARE(s.map().selectedClusterID(), QString());
        QVERIFY(!s.view->findChild<QFrame*>("clusterDivider")->isVisible());
        // The view lets go of the list at once, as the check above shows, but the widget itself
        // may be deleted later from the event loop.
        QTRY_VERIFY(s.view->findChildren<ClusterList*>().isEmpty());
        QTRY_COMPARE(s.map().width(), s.view->width());
    }

    void rowsPlayToggleTheFavouriteAndAskForTheStationMenu() {
        Screen s;
        s.clickPin("country-DE");
        ClusterList* list = s.view->clusterList();
        QWidget* rows = list->list().viewport();

        // Rows count from 0 in order of plays, so row 1 is muc, row 2 ber2, row 3 ber3 and row 4
        // de-only.
        QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, list->rowRect(1).center() - QPoint(60, 0));
        QTRY_VERIFY(s.m.player().station() && s.m.player().station()->id == "muc");

        QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, list->favoriteRect(2).center());
        QVERIFY(s.m.library().isFavorite("ber2"));
        QCOMPARE(s.m.player().station()->id, std::string("muc"));  // the heart plays nothing
        QCOMPARE(ids(list->stations()), QStringList({"ber1", "muc", "ber2", "ber3", "de-only"}));
        // A second click on the same heart takes the favourite back, so it is a toggle.
        QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, list->favoriteRect(2).center());
        QVERIFY(!s.m.library().isFavorite("ber2"));

        // A press on one row released on another is no click.
        QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, list->rowRect(3).center());
        // Acting on the press would play ber3, and acting on the release would play ber1; either
        // would replace muc.
        QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, list->rowRect(0).center());
        QCOMPARE(s.m.player().station()->id, std::string("muc"));

        // The keyboard plays the current row.
        list->list().setFocus();
        list->list().setCurrentIndex(list->list().model()->index(3, 0));
        QTest::keyClick(&list->list(), Qt::Key_Return);
        QTRY_COMPARE(s.m.player().station()->id, std::string("ber3"));

        QSignalSpy menu(s.view.get(), &MapBrowseView::stationMenuRequested);
        const QPoint at = list->rowRect(4).center();
        // A simulated mouse click sends only press and release, so the menu request is built by
        // hand, with the position in the viewport and the same point on the screen. The signal is
        // expected to carry the screen point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, rows->mapToGlobal(at));
        QApplication::sendEvent(rows, &event);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(0).toStringList(), QStringList({"de-only"}));
        QCOMPARE(menu.at(0).at(1).toPoint(), rows->mapToGlobal(at));
    }

    void anyCatalogChangeRebuildsThePins() {
        Screen s;
        // The same number of stations, one moved from Berlin to Paris.
        std::vector<Station> moved = smallWorld();
        // Germany keeps ber1, ber2, muc and de-only, while France gains a third station. The total
        // stays the same, so a view that compared only station counts would miss the change.
        moved[2] = placed("ber3", "FR", 48.85, 2.35, 50);
        setCatalog(s.m, moved);
        QCOMPARE(s.view->reclusterCount(), 2);
        QCOMPARE(find(s.pins(), "country-DE")->count(), 4);
        QCOMPARE(find(s.pins(), "country-FR")->count(), 3);
    }

    void theExplicitSettingRebuildsAtOnce() {
        Screen s;
        s.cameraEnds(10);
        s.m.setHideExplicit(false);
        // The first show, the move to the city level and the changed setting make three.
        QCOMPARE(s.view->reclusterCount(), 3);
        QCOMPARE(s.view->level(), MapClusters::Level::city);
        // With the explicit station Paris has three stations, as many as Berlin, and comes first.
        // Summed plays do not decide this: Berlin has 210 and Paris 200.
        QCOMPARE(s.pins().front().stationIDs, (std::vector<std::string>{"par-x", "par1", "par2"}));
        s.m.setHideExplicit(true);
        QCOMPARE(s.pins().front().stationIDs, (std::vector<std::string>{"ber1", "ber2", "ber3"}));
    }

    void hidingAStationRebuildsNoPinsButTheNoteFollows() {
        Screen s;
        s.clickPin("country-DE");
        // The stations hidden here are one with a pin and one without a place. The country pin
        // still counts five afterwards, ber2 included, while the note loses its only station.
        s.m.hideStation(*s.m.stationForID("ber2"));
        s.m.hideStation(*s.m.stationForID("nowhere"));
        QCOMPARE(s.view->reclusterCount(), 1);
        QCOMPARE(find(s.pins(), "country-DE")->count(), 5);
        // Every map station now has a place.
        QCOMPARE(s.view->noteText(), QString());
        QVERIFY(!s.view->findChild<QLabel*>("mapNote")->isVisible());
        // The list still shows the station: the model knows it.
        QCOMPARE(s.view->clusterList()->stations().size(), size_t(5));
    }

    void theMapSectionStartsAfreshEachVisit() {
        ViewRig rig;
        AppModel& m = rig.make();
        setCatalog(m, smallWorld());
        // Declared before the window that takes it, so it is destroyed after the window.
        WindowRegistry windows;
        MainWindow window(m, windows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* stack = window.findChild<QStackedWidget*>("sectionStack");
        m.selectSection(Section::map());
        auto* first = qobject_cast<MapBrowseView*>(stack->currentWidget());
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // Zoomed in to the city level, a pin picked, then a station hidden while away.
        first->map().setRegion(withSpan(5));
        // Emitted by hand so that the level check below does not depend on when the map itself
        // reports the new region.
        emit first->map().cameraChangeEnded(withSpan(5));
        QCOMPARE(first->level(), MapClusters::Level::city);
        first->pick(first->map().clusters().front());
        QVERIFY(first->clusterList());
        m.selectSection(Section::browse());
        m.hideStation(*m.stationForID("muc"));
        m.selectSection(Section::map());
        // Looked up afresh, since the section may show another widget than before. The test
        // accepts either, as long as nothing of the last visit is left.
        auto* second = qobject_cast<MapBrowseView*>(stack->currentWidget());
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(second->level(), MapClusters::Level::country);
        // Asks for at least the default span, with a small tolerance for rounding in the
        // floating-point values.
        QVERIFY(second->map().region().longitudeSpan >= MapBrowse::defaultRegion().longitudeSpan - 1e-6);
        QVERIFY(!second->picked());
        QVERIFY(!second->clusterList());
        QVERIFY(second->map().selectedClusterID().isEmpty());
        // The pins are those of the library as it is now.
        QCOMPARE(find(second->map().clusters(), "country-DE")->stationIDs,
                 (std::vector<std::string>{"ber1", "ber2", "ber3", "de-only"}));
        // What stays of the screen between visits is out of sight.
        for (QWidget* page : stack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY(page == second || !page->isVisible());
    }

    // A crossing of the threshold swaps in the other level's pins built ahead; they are those of
    // a build at the crossing, also when a station was hidden after they were made.
    void crossingTheThresholdShowsThePinsOfABuildAtThatMoment_data() {
        QTest::addColumn<QString>("hidden");
        // An empty string means that no station is hidden in this row.
        QTest::newRow("nothing changed") << QString();
        QTest::newRow("a station hidden before the crossing") << QString("ber1");
    }
    void crossingTheThresholdShowsThePinsOfABuildAtThatMoment() {
        QFETCH(QString, hidden);
        Screen s;
        // Computes the expected pins straight from the model's present state on each call, so a
        // station hidden in between is left out of the expectation too.
        const auto built = [&s](MapClusters::Level level) {
            return MapClusters::clusters(
                MapBrowse::mapStations(s.m.catalog().stations, s.m.library().excludedIDs(),
                                       s.m.hideExplicit()),
                level);
        };
        for (const auto& [span, level] :
             {std::pair{5.0, MapClusters::Level::city}, std::pair{250.0, MapClusters::Level::country}}) {
            // Waits until the pins for the other level exist. Without this the hiding below could
            // come before they are made, and the case of outdated prepared pins would not be
            // tested.
            QTRY_VERIFY(s.view->otherLevelPrepared());
            if (!hidden.isEmpty() && level == MapClusters::Level::city)
                s.m.hideStation(*s.m.stationForID(hidden.toStdString()));
            // Read after the preparation and the hiding, so the difference measures the crossing
            // alone.
            const int64_t before = s.view->reclusterCount();
            s.cameraEnds(span);
            QCOMPARE(s.view->reclusterCount() - before, int64_t(1));
            QCOMPARE(s.map().level(), level);
            QCOMPARE(s.pins(), built(level));
        }
        // The loop ends at a span of 250, the country level, which is also where a new view opens,
        // so the two notes can be compared.
        MapBrowseView fresh(s.m);
        fresh.resize(750, 600);
        fresh.show();
        QCOMPARE(s.view->noteText(), fresh.noteText());
    }

    // A visit rebuilds the pins only when what they show may have changed since they were built.
    void startingAfreshRebuildsOnlyWhatChanged_data() {
        QTest::addColumn<double>("span");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<int>("rebuilds");
        // A span of 250 stays on the country level, so nothing needs building. A span of 5 leaves
        // city pins that must go back to country ones, and the hidden station makes the country
        // pins outdated.
        QTest::newRow("nothing changed") << 250.0 << QString() << 0;
        QTest::newRow("left at the city level") << 5.0 << QString() << 1;
        QTest::newRow("a station hidden while away") << 250.0 << QString("muc") << 1;
    }
    void startingAfreshRebuildsOnlyWhatChanged() {
        QFETCH(double, span);
        QFETCH(QString, hidden);
        QFETCH(int, rebuilds);
        Screen s;
        s.clickPin("country-DE");
        s.cameraEnds(span);
        if (!hidden.isEmpty()) s.m.hideStation(*s.m.stationForID(hidden.toStdString()));
        // Taken after the camera move, so the rebuild for going to the city level is not charged
        // to the fresh start.
        const int64_t before = s.view->reclusterCount();
        s.view->startAfresh();
        QCOMPARE(s.view->reclusterCount() - before, int64_t(rebuilds));
        QCOMPARE(s.view->level(), MapClusters::Level::country);
        QCOMPARE(s.map().level(), MapClusters::Level::country);
        QVERIFY(!s.view->picked());
        QVERIFY(s.map().selectedClusterID().isEmpty());
        // The pins are those of a new screen over the model as it is now.
        MapBrowseView fresh(s.m);
        // The same size as the screen under test, so both views are compared under equal
        // conditions.
        fresh.resize(750, 600);
        fresh.show();
        QCOMPARE(s.pins(), fresh.map().clusters());
        QCOMPARE(s.view->noteText(), fresh.noteText());
    }

    // The ten largest countries of the snapshot; at the opening view their pins crowd each other.
    void aClickAtALargePinsCentreOpensItsCountry_data() {
        QTest::addColumn<QString>("id");
        // Groups the snapshot with nothing excluded and explicit stations hidden, the setting the
        // screen starts with, so that the ids match the pins shown in the test.
        const auto clusters = MapClusters::clusters(
            MapBrowse::mapStations(testpeers::snapshotStations(), {}, true), MapClusters::Level::country);
        QVERIFY(clusters.size() >= 10);
        for (size_t i = 0; i < 10; ++i)
            QTest::addRow("%zu %s (%zu stations)", i + 1, clusters[i].id.c_str(),
                          clusters[i].stationIDs.size())
                << QString::fromStdString(clusters[i].id);
    }
    void aClickAtALargePinsCentreOpensItsCountry() {
        QFETCH(QString, id);
        // The map beside the sidebar in the main window's first size.
        Screen s(testpeers::snapshotStations(), {1280 - 230, 820});
        QCOMPARE(s.view->level(), MapClusters::Level::country);
        QVERIFY(s.map().pinCenter(id));
        // A centre outside the widget could not be clicked, so this separates a pin out of view
        // from a click that went to a crowding neighbour.
        QVERIFY(QRectF(s.map().rect()).contains(*s.map().pinCenter(id)));
        s.clickPin(id.toStdString());
        QVERIFY(s.view->picked());
        QCOMPARE(QString::fromStdString(s.view->picked()->id), id);
    }

    void grabsOfTheRealSnapshot() {
        // Makes sure the images come from a full-sized snapshot and not from an empty or cut-down
        // one.
        QVERIFY(testpeers::snapshotStations().size() > 5000);
        // The screen beside the sidebar at the main window's minimum and default sizes.
        for (const QSize size : {QSize(980 - 230, 600), QSize(1280 - 230, 820)}) {
            for (const bool dark : {false, true}) {
                // Set before the screen is made, so the view is built under the palette it is
                // grabbed in.
                grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
                Screen s(testpeers::snapshotStations(), size);
                // Gives endings such as 750x600-light.png, one for each size and palette, so the
                // grabs do not overwrite each other.
                const QString suffix = QStringLiteral("%1x%2-%3.png")
                                           .arg(size.width())
                                           .arg(size.height())
                                           .arg(dark ? "dark" : "light");
                QCOMPARE(s.view->level(), MapClusters::Level::country);
                QVERIFY(s.save("map-world-country-" + suffix));

                s.map().setRegion({50.5, 9, 6, 16});
                // Reports the span the map actually took, which may differ from the 16 asked for;
                // the next line checks that it is still below the border of 18.
                s.cameraEnds(s.map().region().longitudeSpan);
                QCOMPARE(s.view->level(), MapClusters::Level::city);
                QVERIFY(s.save("map-europe-city-" + suffix));

                // The largest cluster whose pin lies wholly in the view.
                const QRectF inner = QRectF(s.map().rect()).adjusted(30, 30, -30, -30);
                // These are indices into the pins, and the search takes the first one whose
                // rectangle fits inside the 30-pixel margin.
                const auto inView = s.map().pinsInView();
                const auto shown = std::find_if(inView.begin(), inView.end(),
                                                [&](size_t i) { return inner.contains(s.map().pinRect(i)); });
                QVERIFY(shown != inView.end());
                s.clickPin(s.pins()[*shown].id);
                QVERIFY(s.view->clusterList());
                // Waits until the map has made room for the list, so the grab shows the finished
                // layout.
                QTRY_VERIFY(s.map().width() < s.view->width() - ClusterList::listWidth);
                QVERIFY(s.save("map-picked-" + suffix));
            }
        }
        // The last pass leaves the dark palette on. If a check above returns early, init()
        // restores the light one before the next test.
        grabs::useFusion(grabs::lightPalette());
    }
};

// Supplies main() with an application object for the widgets. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MapBrowseViewTest)
#include "MapBrowseView_test.moc"
