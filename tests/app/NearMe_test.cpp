/*
 * Checks where the station list gets the point it measures distances from. Choosing the nearMe
 * order, or a collection sorted by it, queues a task that asks the location source. A fix becomes
 * the near point; without one, the middle of the region's stations is used, and if there are none,
 * the point stays as it was and the notice names the settings. The tests make a model, choose the
 * order, settle to run the queued task, then reply or advance the timers.
 */
#include <QSignalSpy>
#include <QtTest>

#include "app/AppModel.h"
#include "support/ModelRig.h"
#include "support/Stations.h"

using namespace tolvane;
using namespace std::chrono_literals;
using testpeers::station;

namespace {

const Date someDate{std::chrono::seconds(1'700'000'000)};
// Compared whole with the model's notice, so even the curved apostrophe has to match.
const std::string regionNotice =
    "Location isn’t available, so Near Me measures from the middle of your region.";
const std::string servicesNotice =
    "Location isn’t available. Allow it in System Settings › Privacy & Security › Location Services.";

// Adds what these tests turn on: the country decides which stations make up the region, the
// coordinates decide distance and middle.
Station placed(const std::string& id, const std::string& country, double lat, double lon) {
    Station s = station(id, "Station " + id);
    s.countryCode = country;
    s.latitude = lat;
    s.longitude = lon;
    return s;
}

struct NearRig : testpeers::ModelRig {
    AppModel& start(bool offline = false) {
        AppModel& m = make(false, std::nullopt, offline);
        // The rig's usual region takes in the two DE stations and leaves out paris, so a middle
        // that counted all three would show.
        m.setCatalog(Catalog({placed("hamburg", "DE", 53.5, 10.0), placed("munich", "DE", 48.1, 11.6),
                              placed("paris", "FR", 48.9, 2.35)},
                             someDate, Catalog::Source::directory));
        m.rebuildIndex();
        return m;
    }
    // Runs the tasks the model started on the main thread.
    static void settle() { QCoreApplication::processEvents(); }
};

}  // namespace

class NearMeTest : public QObject {
    Q_OBJECT

private slots:
    void aFixSetsTheNearPointWithoutNotice() {
        NearRig rig;
        AppModel& m = rig.start();
        // Set beforehand, so that the check below proves that a real fix clears it.
        m.setNearIsRegion(true);
        m.setSort(StationSort::nearMe);
        // setSort only queues the work; until the event loop has run, no request is made.
        NearRig::settle();
        QCOMPARE(rig.location.requests, 1);
        QVERIFY(m.locating());
        rig.location.reply(Coordinate(48.85, 2.3));
        QCOMPARE(m.near(), std::optional(Coordinate(48.85, 2.3)));
        QVERIFY(!m.nearIsRegion());
        QVERIFY(!m.locating());
        QVERIFY(!m.notice());
        // The fix at 48.85, 2.3 lies beside paris at 48.9, 2.35, so that station leads the list.
        QCOMPARE(m.results().front().id, std::string("paris"));
    }

    void noFixFallsBackToTheRegionsMiddle() {
        NearRig rig;
        AppModel& m = rig.start();
        m.setSort(StationSort::nearMe);
        NearRig::settle();
        rig.location.reply(std::nullopt);
        QVERIFY(m.near());
        // The middle is the plain average of the region's stations: latitude (53.5 + 48.1) / 2 =
        // 50.8 and longitude (10.0 + 11.6) / 2 = 10.8.
        QCOMPARE(m.near()->latitude, (53.5 + 48.1) / 2);
        QCOMPARE(m.near()->longitude, (10.0 + 11.6) / 2);
        QVERIFY(m.nearIsRegion());
        QCOMPARE(m.notice(), std::optional(regionNotice));
        QVERIFY(!m.locating());
    }

    void noRegionOrNoStationThereLeavesNearAndNamesTheSettings_data() {
        QTest::addColumn<std::string>("region");
        // Two ways to have nothing to average: no region code at all, and a region that none of
        // the three stations belongs to.
        QTest::newRow("C locale") << std::string();
        QTest::newRow("no station of the region") << std::string("JP");
    }
    void noRegionOrNoStationThereLeavesNearAndNamesTheSettings() {
        QFETCH(std::string, region);
        NearRig rig;
        rig.region = region;
        AppModel& m = rig.start();
        // Called directly, locateNearMe asks at once, so the reply can follow without settling
        // first.
        m.locateNearMe();
        rig.location.reply(std::nullopt);
        QVERIFY(!m.near());
        QCOMPARE(m.notice(), std::optional(servicesNotice));

        // An earlier point stays.
        m.setNear(Coordinate(1, 2));
        m.locateNearMe();
        rig.location.reply(std::nullopt);
        QCOMPARE(m.near(), std::optional(Coordinate(1, 2)));
    }

    void silenceEndsInTheFallbackAfterTwentySeconds() {
        NearRig rig;
        AppModel& m = rig.start();
        m.locateNearMe();
        // One millisecond short of the limit the model is still waiting and has not yet turned to
        // the region.
        rig.timers.advance(19'999ms);
        QVERIFY(m.locating() && !m.near());
        rig.timers.advance(1ms);
        QVERIFY(!m.locating());
        QVERIFY(m.nearIsRegion());
        QCOMPARE(m.notice(), std::optional(regionNotice));
    }

    void choosingNearMeTwiceMakesOneRequest() {
        NearRig rig;
        AppModel& m = rig.start();
        m.setSort(StationSort::nearMe);
        // This choice comes before the queued task has run, and the next one while the request is
        // under way; neither may add a request.
        m.setSort(StationSort::nearMe);
        NearRig::settle();
        m.setSort(StationSort::nearMe);
        NearRig::settle();
        QCOMPARE(rig.location.requests, 1);
        rig.location.reply(Coordinate(50, 8));
        // With a point known, Near Me asks no more.
        m.setSort(StationSort::name);
        m.setSort(StationSort::nearMe);
        NearRig::settle();
        QCOMPARE(rig.location.requests, 1);
    }

    void offlineNeverAsksTheLocationService() {
        NearRig rig;
        AppModel& m = rig.start(true);
        m.setSort(StationSort::nearMe);
        NearRig::settle();
        // The rig does have a location source here, so 0 shows that the model left it alone.
        QCOMPARE(rig.location.requests, 0);
        QVERIFY(m.nearIsRegion());
        QVERIFY(!m.locating());
    }

    void withoutALocationServiceTheRegionAppliesAtOnce() {
        NearRig rig;
        // Has to be set before start, which builds the model.
        rig.withLocation = false;
        AppModel& m = rig.start();
        m.locateNearMe();
        QVERIFY(!m.locating());
        QCOMPARE(m.notice(), std::optional(regionNotice));
    }

    void aNearMeCollectionLocatesOnlyWithoutAPoint() {
        NearRig rig;
        AppModel& m = rig.start();
        // The collection brings its own order, so selecting it can call for a point without
        // setSort being used.
        const SmartCollection nearby(Uuid::random(), "Nearby", StationFilter(), StationSort::nearMe,
                                     "location");
        m.editLibrary([&](Library& l) { l.collections.push_back(nearby); });
        m.selectSection(Section::smartCollection(nearby.id));
        NearRig::settle();
        QCOMPARE(rig.location.requests, 1);
        rig.location.reply(Coordinate(48, 11));

        // Leaving and coming back selects the collection afresh, now with a point known: the count
        // stays at 1, and 48, 11 puts munich at 48.1, 11.6 first.
        m.selectSection(Section::browse());
        m.selectSection(Section::smartCollection(nearby.id));
        NearRig::settle();
        QCOMPARE(rig.location.requests, 1);
        QCOMPARE(m.results().front().id, std::string("munich"));
    }

    void aModelGoneBeforeItsTaskRunsDoesNothing() {
        NearRig rig;
        AppModel& m = rig.start();
        m.setSort(StationSort::nearMe);
        // The task is still in the queue when the model is destroyed. When its turn comes it must
        // not touch the model that is gone.
        rig.model.reset();
        NearRig::settle();
        QCOMPARE(rig.location.requests, 0);
    }
};

QTEST_MAIN(NearMeTest)
#include "NearMe_test.moc"
