/*
 * Checks the arithmetic behind the world map without opening a widget: the projection and its
 * inverse, the camera's fit, zoom and pan limits, the rules for pins, and the choice of stations
 * and texts. Degrees are projected to a unit square whose y grows southwards, and a MapCamera
 * carries that square on to view pixels and back. The numbers in a MapRegion's braces are centre
 * latitude, centre longitude, latitude span and longitude span, in that order. A slot ending in
 * _data fills the table that its namesake then reads once per row. The class has no members, so no
 * test depends on what another left behind.
 */
#include <QtTest>

#include <cmath>
#include <random>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/MapCamera.h"
#include "app/views/map/MapPins.h"
#include "app/views/map/WorldOutlines.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

// Table columns are stored by metatype, so the types used in addColumn and QFETCH are declared
// here. The macro has to stand at global scope, hence the full names despite the using line above.
Q_DECLARE_METATYPE(tolvane::MapRegion)
Q_DECLARE_METATYPE(tolvane::MapClusters::Level)
Q_DECLARE_METATYPE(tolvane::MapBrowse::TitleVisibility)

class WorldMapRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Nine latitudes times eight longitudes give 72 rows. Both -180 and 180 are among them: they
    // are the same meridian but lie on opposite edges of the square, at x 0 and x 1, so each has
    // to come back with its own sign.
    void projectionRoundTrips_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        for (double lat : {-85.0, -60.0, -33.87, 0.0, 0.001, 28.0, 52.52, 70.0, 85.0})
            for (double lon : {-180.0, -122.42, -0.1, 0.0, 13.4, 151.2, 179.999, 180.0})
                QTest::addRow("%g,%g", lat, lon) << lat << lon;
    }
    void projectionRoundTrips() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const QSizeF view(900, 600);
        // Through the unit square and through a zoomed, panned view.
        const QPointF p = WebMercator::project(latitude, longitude);
        // The bounds are inclusive because longitude 180 lands exactly on x = 1 and -180 on x = 0.
        QVERIFY(p.x() >= 0 && p.x() <= 1 && p.y() >= 0 && p.y() <= 1);
        QVERIFY(std::abs(WebMercator::latitudeOf(p.y()) - latitude) < 1e-9);
        QVERIFY(std::abs(WebMercator::longitudeOf(p.x()) - longitude) < 1e-9);
        // Many of the rows lie far outside this view. toView and toProjected must still undo each
        // other there, so neither may clamp a point to the visible part.
        const MapCamera camera = MapCamera::fitting({40, -20, 30, 60}, view);
        const QPointF back = camera.toProjected(camera.toView(p, view), view);
        QVERIFY(std::abs(WebMercator::latitudeOf(back.y()) - latitude) < 1e-9);
        QVERIFY(std::abs(WebMercator::longitudeOf(back.x()) - longitude) < 1e-9);
    }

    // Web Mercator's y runs to infinity at the poles, so latitudes beyond maxLatitude, where y
    // reaches the edge of the square, are treated as maxLatitude. Without the clamp, 90 degrees
    // would give no usable position.
    void projectionPinsTheCornersAndClampsThePoles() {
        QCOMPARE(WebMercator::project(0, 0), QPointF(0.5, 0.5));
        QVERIFY(std::abs(WebMercator::project(WebMercator::maxLatitude, -180).y()) < 1e-12);
        QCOMPARE(WebMercator::project(90, 0), WebMercator::project(WebMercator::maxLatitude, 0));
        QCOMPARE(WebMercator::project(-90, 0), WebMercator::project(-WebMercator::maxLatitude, 0));
        // Guards the direction of the axis: further north means a smaller y, as in view pixels, so
        // the camera has no need to flip it.
        QVERIFY(WebMercator::project(60, 0).y() < WebMercator::project(50, 0).y());
    }

    // In the first row the longitudes decide the scale: 250 degrees in 500 pixels make a world 720
    // pixels wide, in which the latitudes need about 428 of the 700 pixels. In the other three
    // rows the latitudes decide, and more longitude is shown than was asked for.
    void fittingShowsTheWholeRegion_data() {
        QTest::addColumn<MapRegion>("region");
        QTest::addColumn<QSizeF>("view");
        QTest::newRow("default, narrow") << MapBrowse::defaultRegion() << QSizeF(500, 700);
        QTest::newRow("europe") << MapRegion{50, 10, 20, 16} << QSizeF(960, 700);
        // Five degrees across 960 pixels would make a world 69120 pixels wide, but latitudes -30
        // to 30 cover about 0.175 of the square, so 700 pixels allow a world of only about 4000.
        // The view then shows some 86 degrees of longitude.
        QTest::newRow("tall region") << MapRegion{0, 0, 60, 5} << QSizeF(960, 700);
        QTest::newRow("southern") << MapRegion{-40, 150, 30, 30} << QSizeF(700, 700);
    }
    void fittingShowsTheWholeRegion() {
        QFETCH(MapRegion, region);
        QFETCH(QSizeF, view);
        const MapCamera camera = MapCamera::fitting(region, view);
        const MapRegion shown = camera.region(view);
        // A lower bound rather than equality, since a region limited by its latitudes shows more
        // longitude than it asked for.
        QVERIFY2(shown.longitudeSpan >= region.longitudeSpan - 1e-9,
                 qPrintable(QString::number(shown.longitudeSpan)));
        // The region may reach past what the projection can show: the default one ends at 28 + 60
        // = 88 degrees north. The expected edge is cut to maxLatitude, as the projection cuts it.
        const double north =
            std::min(region.centerLatitude + region.latitudeSpan / 2, WebMercator::maxLatitude);
        const double south =
            std::max(region.centerLatitude - region.latitudeSpan / 2, -WebMercator::maxLatitude);
        // Longitude 0 is arbitrary here, because only y is read from the result.
        const double top = camera.toView(WebMercator::project(north, 0), view).y();
        const double bottom = camera.toView(WebMercator::project(south, 0), view).y();
        QVERIFY(top >= -1e-6 && bottom <= view.height() + 1e-6);
        // The fit is tight: one of the two spans fills the view.
        QVERIFY(std::abs(shown.longitudeSpan - region.longitudeSpan) < 1e-6 || top < 1e-6 ||
                bottom > view.height() - 1e-6);
    }

    void aRegionWiderThanTheWorldShowsTheWholeWidth() {
        // The default region's latitudes need a world narrower than this view: the widest view
        // centred where the region is instead.
        const QSizeF view(960, 700);
        // With latitude 28 in the middle, the northern edge of the world lies about 0.419 of its
        // height above the centre. Fitting that into half the view, 350 pixels, would take a world
        // about 836 pixels wide, less than the 960 of the view, so the limit on the span takes
        // over.
        const MapCamera camera = MapCamera::fitting(MapBrowse::defaultRegion(), view);
        QCOMPARE(camera.region(view).longitudeSpan, MapCamera::maxLongitudeSpan);
        const QPointF centre = camera.toView(WebMercator::project(28, 5), view);
        QVERIFY(centre.y() > 0 && centre.y() < view.height());
        // The world is now exactly as wide as the view, so its left edge has to sit at x = 0
        // although the region is centred on longitude 5.
        QCOMPARE(camera.toView({0, 0}, view).x(), 0.0);
    }

    // The start shows 40 degrees, so a factor of 2 halves that to 20. The two extreme factors lie
    // far beyond the limits and must stop exactly on them.
    void zoomStaysWithinTheLimits_data() {
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("expectedSpan");
        QTest::newRow("far out") << 1e-6 << MapCamera::maxLongitudeSpan;
        QTest::newRow("far in") << 1e6 << MapCamera::minLongitudeSpan;
        QTest::newRow("a step in") << 2.0 << 20.0;
    }
    void zoomStaysWithinTheLimits() {
        QFETCH(double, factor);
        QFETCH(double, expectedSpan);
        const QSizeF view(800, 600);
        // A latitude span of 0 leaves the scale to the longitudes alone: 40 degrees in 800 pixels,
        // a world 7200 pixels wide. The check below makes sure of this start, since the expected
        // spans are worked out from it.
        const MapCamera start = MapCamera::fitting({50, 10, 0, 40}, view);
        QVERIFY(std::abs(start.region(view).longitudeSpan - 40) < 1e-9);
        const MapCamera zoomed = start.zoomed(factor, {400, 300}, view);
        QVERIFY2(std::abs(zoomed.region(view).longitudeSpan - expectedSpan) < 1e-9,
                 qPrintable(QString::number(zoomed.region(view).longitudeSpan)));
    }

    // The anchor lies off the centre on purpose: zooming about the middle of the view would pass
    // with (400, 300) but move the point under (200, 150). The factor is small and the place far
    // from the world's edges, so no limit shifts the camera.
    void zoomKeepsTheAnchoredPointInPlace() {
        const QSizeF view(800, 600);
        const MapCamera start = MapCamera::fitting({50, 10, 0, 40}, view);
        const QPointF anchor(200, 150);
        const QPointF under = start.toProjected(anchor, view);
        const MapCamera zoomed = start.zoomed(1.5, anchor, view);
        QVERIFY((zoomed.toView(under, view) - anchor).manhattanLength() < 1e-6);
    }

    // The world is 7200 pixels wide and tall at this scale, so a drag of a million pixels passes
    // the edge in whichever direction it goes.
    void panStopsAtTheWorldsEdge_data() {
        QTest::addColumn<QPointF>("drag");
        QTest::addColumn<QSizeF>("view");
        QTest::newRow("far right") << QPointF(1e6, 0) << QSizeF(800, 600);
        QTest::newRow("far left") << QPointF(-1e6, 0) << QSizeF(800, 600);
        QTest::newRow("far down") << QPointF(0, 1e6) << QSizeF(800, 600);
        QTest::newRow("far up") << QPointF(0, -1e6) << QSizeF(800, 600);
    }
    void panStopsAtTheWorldsEdge() {
        QFETCH(QPointF, drag);
        QFETCH(QSizeF, view);
        const MapCamera panned = MapCamera::fitting({50, 10, 0, 40}, view).panned(drag, view);
        const QPointF topLeft = panned.toView({0, 0}, view);
        const QPointF bottomRight = panned.toView({1, 1}, view);
        // Together these two lines say that no empty strip opens beside the world: its corners lie
        // on or outside those of the view.
        QVERIFY(topLeft.x() <= 1e-6 && topLeft.y() <= 1e-6);
        QVERIFY(bottomRight.x() >= view.width() - 1e-6 && bottomRight.y() >= view.height() - 1e-6);
        // And it does reach the edge it was pushed against.
        if (drag.x() > 0) QVERIFY(std::abs(topLeft.x()) < 1e-6);
        // A drag to the left moves the world left, so it is the right edge that comes to rest
        // against the view. The vertical cases work the same way, down with the top edge and up
        // with the bottom one.
        if (drag.x() < 0) QVERIFY(std::abs(bottomRight.x() - view.width()) < 1e-6);
        if (drag.y() > 0) QVERIFY(std::abs(topLeft.y()) < 1e-6);
        if (drag.y() < 0) QVERIFY(std::abs(bottomRight.y() - view.height()) < 1e-6);
    }

    void aWorldShorterThanTheViewSitsCentred() {
        const QSizeF view(600, 900);  // the whole world is 600 pixels tall here
        // The 400 degrees asked for are more than the world has, so the fit stops at a world as
        // wide as the view. At 600 by 600 pixels it leaves 150 free above and below, and the drag
        // of 500 pixels down must not use up that room.
        const MapCamera camera = MapCamera::fitting({0, 0, 10, 400}, view).panned({0, 500}, view);
        QCOMPARE(camera.worldSize(), 600.0);
        QCOMPARE(camera.toView({0.5, 0.5}, view), QPointF(300, 450));
    }

    // The value 18 itself still counts as the country level. The rows 18.0001 and 17.9999 close in
    // on the boundary, so that changing the comparison to include 18 would fail here.
    void levelSwitchesStrictlyBelow18Degrees_data() {
        QTest::addColumn<double>("span");
        QTest::addColumn<MapClusters::Level>("level");
        QTest::newRow("250") << 250.0 << MapClusters::Level::country;
        QTest::newRow("18.0001") << 18.0001 << MapClusters::Level::country;
        QTest::newRow("18") << 18.0 << MapClusters::Level::country;
        QTest::newRow("17.9999") << 17.9999 << MapClusters::Level::city;
        QTest::newRow("17.9") << 17.9 << MapClusters::Level::city;
        QTest::newRow("1") << 1.0 << MapClusters::Level::city;
    }
    void levelSwitchesStrictlyBelow18Degrees() {
        QFETCH(double, span);
        QFETCH(MapClusters::Level, level);
        QCOMPARE(MapBrowse::levelForLongitudeSpan(span), level);
    }

    // From 1000 on, the label is the count divided by 1000 with the rest dropped, not rounded:
    // 1999 gives 1k.
    void pinLabels_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << qint64(1) << "1";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1k";
        QTest::newRow("1999") << qint64(1999) << "1k";
        QTest::newRow("2000") << qint64(2000) << "2k";
        QTest::newRow("25000") << qint64(25000) << "25k";
    }
    void pinLabels() {
        QFETCH(qint64, count);
        QFETCH(QString, label);
        QCOMPARE(ClusterPin::label(count), label);
    }

    // The diameter is the square root of the count times 2.2, plus 22, and stops at 54. A count of
    // 100 gives 10 * 2.2 + 22 = 44. At 211 the result is about 53.96, and at 212 it would be 54.03
    // and is held at 54.
    void pinDiameters_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("diameter");
        QTest::newRow("1") << qint64(1) << 24.2;
        QTest::newRow("100") << qint64(100) << 44.0;
        QTest::newRow("211") << qint64(211) << std::sqrt(211.0) * 2.2 + 22;
        QTest::newRow("212") << qint64(212) << 54.0;
        QTest::newRow("25000") << qint64(25000) << 54.0;
    }
    void pinDiameters() {
        QFETCH(qint64, count);
        QFETCH(double, diameter);
        QVERIFY(std::abs(ClusterPin::diameter(count) - diameter) < 1e-9);
        // Proves that the row for 211 really lies just under the limit, so the pair 211 and 212
        // brackets the point where growth stops.
        if (count == 211) QVERIFY(diameter < 54 && diameter > 53.9);
    }

    void pinLook() {
        QCOMPARE(ClusterPin::fillOpacity(true), 1.0);
        QCOMPARE(ClusterPin::fillOpacity(false), 0.85);
        QCOMPARE(ClusterPin::borderWidth(true), 3.0);
        QCOMPARE(ClusterPin::borderWidth(false), 1.5);
        QCOMPARE(ClusterPin::accessibleLabel("Berlin", 12), QStringLiteral("Berlin, 12 stations"));
        QCOMPARE(ClusterPin::accessibleLabel("Berlin", 1), QStringLiteral("Berlin, 1 station"));
        // A title may itself contain something that looks like a placeholder. Filling in the title
        // first and the count in a second step would replace the %2 in the name with the number.
        QCOMPARE(ClusterPin::accessibleLabel("%2 FM", 3), QStringLiteral("%2 FM, 3 stations"));
        // The circle is the accent at the centre and white at its edge; the shadow falls below.
        const QImage pin = ClusterPin::render(1, false, QColor(255, 0, 0), 1);
        const QPointF c(pin.width() / 2.0, pin.height() / 2.0);
        // Half of 24.2, so 12.1 pixels. The probes below are measured from the centre with this
        // radius.
        const double r = ClusterPin::diameter(1) / 2;
        // The unselected border is 1.5 pixels wide, so 0.75 inside the circle's top is the middle
        // of the border. Green tells white from the red accent, as both are high in red.
        const QColor edge = pin.pixelColor(QPoint(c.x(), c.y() - r + 0.75));
        QVERIFY2(edge.red() > 240 && edge.green() > 200, qPrintable(edge.name()));
        // Five pixels in from the left edge is past the border but still well away from the
        // centre, where the count is drawn.
        const QColor side = pin.pixelColor(QPoint(c.x() - r + 5, c.y()));
        QVERIFY2(side.red() > 200 && side.green() < 60, qPrintable(side.name()));
        // Just below the circle there is only the shadow, so some alpha is enough. The next check
        // finds nothing 3 pixels above it, which shows that the image keeps a clear margin and the
        // shadow does not spread evenly.
        QVERIFY(pin.pixelColor(QPoint(c.x(), c.y() + r + 1.5)).alpha() > 0);
        QCOMPARE(pin.pixelColor(QPoint(c.x(), c.y() - r - 3)).alpha(), 0);
    }

    // The order is by station count and not by diameter, and it is stable: for 5, 9, 5, 9 the two
    // nines come first as 1, 3 and then the fives as 0, 2. A stable order keeps equal pins from
    // swapping places.
    void largerPinsStackOnTop_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("none") << QList<int>{} << QList<int>{};
        QTest::newRow("largest first already") << QList<int>{1049, 512, 3} << QList<int>{0, 1, 2};
        QTest::newRow("smallest first") << QList<int>{2, 40, 300} << QList<int>{2, 1, 0};
        // Above 211 stations every pin is as wide; the one with more stations still wins.
        QTest::newRow("equal diameters") << QList<int>{250, 1049, 600} << QList<int>{1, 2, 0};
        QTest::newRow("ties keep their order") << QList<int>{5, 9, 5, 9} << QList<int>{1, 3, 0, 2};
    }
    void largerPinsStackOnTop() {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, order);
        std::vector<StationCluster> clusters;
        for (const int count : counts) {
            StationCluster c;
            c.id = "c" + std::to_string(clusters.size());
            // The number of IDs is what makes a cluster large, so empty strings will do.
            c.stationIDs.resize(size_t(count));
            clusters.push_back(std::move(c));
        }
        QList<int> got;
        for (const size_t i : MapPins::largestFirst(clusters)) got << int(i);
        QCOMPARE(got, order);
    }

    // Size comes first, then distance to the centre, then the earlier place in the list. The point
    // (100, 118) is 18 pixels from pin 0 and 12 from pin 2; it lies in both circles, of radius 27
    // and 15, and goes to pin 0 although pin 2 is nearer.
    void aClickOpensTheLargestPinUnderIt_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("pin");
        // 0 and 1 of the largest size overlap; 2 is smaller and partly under 0; 3 is apart; 4 and
        // 5 share a centre.
        QTest::newRow("a centre") << QPointF(100, 100) << 0;
        QTest::newRow("an equal neighbour's centre") << QPointF(120, 100) << 1;
        QTest::newRow("the overlap, nearer 0") << QPointF(109, 100) << 0;
        QTest::newRow("the overlap, nearer 1") << QPointF(111, 100) << 1;
        QTest::newRow("a smaller pin under a larger one") << QPointF(100, 118) << 0;
        QTest::newRow("the smaller pin beyond it") << QPointF(100, 140) << 2;
        QTest::newRow("apart") << QPointF(300, 100) << 3;
        QTest::newRow("one centre for two: the earlier") << QPointF(400, 400) << 4;
        QTest::newRow("the sea") << QPointF(200, 200) << -1;
    }
    void aClickOpensTheLargestPinUnderIt() {
        QFETCH(QPointF, point);
        QFETCH(int, pin);
        const std::vector<QPointF> centres = {{100, 100}, {120, 100}, {100, 130},
                                              {300, 100}, {400, 400}, {400, 400}};
        const std::vector<double> diameters = {54, 54, 30, 20, 30, 30};
        const auto got = MapPins::pinAt(point, centres, diameters);
        // A miss comes back as an empty optional. It is turned into -1 because the column holds
        // plain ints.
        QCOMPARE(got ? int(*got) : -1, pin);
    }

    void pinsOfOneSizeOwnTheirSideOfTheOverlap() {
        const std::vector<QPointF> centres = {{100, 100}, {120, 100}, {100, 130}, {300, 100}};
        const std::vector<double> diameters = {54, 54, 30, 54};
        // The last argument is how far the area reaches from the centre: the radius, 27, and a
        // margin of 4.
        const auto own = MapPins::ownArea(0, centres, diameters, 31);
        QVERIFY(own);
        // Pins 0 and 1 meet halfway, at x = 110, so 109 belongs to pin 0 and 111 does not. The
        // point (75, 125) is about 35 pixels from the centre, beyond the reach of 31, and still
        // inside: the area is a straight-sided shape, not a disc.
        for (const auto& [point, inside] :
             {std::pair{QPointF(100, 100), true}, std::pair{QPointF(109, 100), true},
              std::pair{QPointF(111, 100), false}, std::pair{QPointF(120, 100), false},
              std::pair{QPointF(75, 125), true}})
            QCOMPARE(own->containsPoint(point, Qt::OddEvenFill), inside);
        // Only pins of the same size that overlap are cut back.
        QVERIFY(!MapPins::ownArea(2, centres, diameters, 20));
        // Pin 3 is as large as pins 0 and 1 but at least 180 pixels away. An empty optional means
        // that the pin is whole and needs no clipping.
        QVERIFY(!MapPins::ownArea(3, centres, diameters, 31));
    }

    // A crowd as the whole world shows the city pins, reaching past the view's edges: every pin's
    // area is cut exactly as it is alone.
    void theAreasOfACrowdAreThoseOfEachPin_data() {
        // The number is the spread of the places in pixels. They run from minus a quarter of it up
        // to the whole, so 80 gives places from -20 to 80, negative ones included.
        QTest::addColumn<QList<double>>("sizes");
        QTest::addColumn<double>("spread");
        QTest::newRow("one size, dense") << QList<double>{24} << 80.0;
        QTest::newRow("sizes mixed, dense") << QList<double>{24, 24, 30, 54} << 120.0;
        QTest::newRow("the largest size, sparse") << QList<double>{54} << 900.0;
    }
    void theAreasOfACrowdAreThoseOfEachPin() {
        QFETCH(QList<double>, sizes);
        QFETCH(double, spread);
        // A fixed seed gives the same crowd on each run, so a failure can be repeated.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> place(-spread / 4, spread);
        std::vector<QPointF> centres;
        std::vector<double> diameters;
        for (int i = 0; i < 300; ++i) {
            centres.emplace_back(place(random), place(random));
            diameters.push_back(sizes[i % sizes.size()]);
        }
        // No line lies halfway between two equal centres, which makes this the degenerate case for
        // the cutting. Both functions have to settle it in the same way.
        centres.push_back(centres[5]);  // two pins on one spot
        diameters.push_back(diameters[5]);
        const auto areas = MapPins::ownAreas(centres, diameters, 5);
        QCOMPARE(areas.size(), centres.size());
        // Counts the pins that were cut. Without the check at the end, the test would also pass if
        // both functions left every pin whole.
        int cut = 0;
        for (size_t i = 0; i < centres.size(); ++i) {
            // ownAreas takes the margin alone, while ownArea takes the full reach from the centre,
            // so the radius is added here.
            const auto alone = MapPins::ownArea(i, centres, diameters, diameters[i] / 2 + 5);
            QCOMPARE(areas[i].has_value(), alone.has_value());
            if (!alone) continue;
            ++cut;
            QCOMPARE(*areas[i], *alone);
        }
        QVERIFY(cut > 0);
        QVERIFY(MapPins::ownAreas({}, {}, 5).empty());
    }

    // Pins within 45 degrees of the direction are tried first, and the rest on that side only if
    // there are none. Going right, pin 4 is about 34 pixels away but 63 degrees off, so pin 1 wins
    // at 63 pixels and 18 degrees. Going down, pins 1 and 3 are both outside 45 degrees, and pin 1
    // is nearer, 63 against 67 pixels.
    void arrowsGoToTheNearestPinThatWay_data() {
        QTest::addColumn<QPointF>("direction");
        QTest::addColumn<int>("expected");
        // From (100, 100): 0 straight right and far, 1 right and a little down, 2 far up, 3 left
        // and a little down, 4 close, up and a little right, 5 the pin itself.
        QTest::newRow("right: within 45 degrees before a nearer one off the line") << QPointF(1, 0) << 1;
        QTest::newRow("up") << QPointF(0, -1) << 4;
        QTest::newRow("down: outside 45 degrees, still that way") << QPointF(0, 1) << 1;
        QTest::newRow("left") << QPointF(-1, 0) << 3;
        QTest::newRow("no direction") << QPointF(0, 0) << -1;
    }
    void arrowsGoToTheNearestPinThatWay() {
        QFETCH(QPointF, direction);
        QFETCH(int, expected);
        const std::vector<QPointF> pins = {{300, 100}, {160, 120}, {110, 20},
                                           {40, 130},  {115, 70},  {100, 100}};
        const auto got = MapPins::nearestInDirection({100, 100}, pins, direction);
        QCOMPARE(got ? int(*got) : -1, expected);
    }

    void noPinThatWay() {
        // A pin at the starting point has no direction and is no candidate, so the focused pin
        // cannot be its own neighbour. The other pin lies to the left, the opposite way.
        QVERIFY(!MapPins::nearestInDirection({100, 100}, {{100, 100}, {50, 100}}, {1, 0}));
        QVERIFY(!MapPins::nearestInDirection({100, 100}, {}, {0, 1}));
    }

    // The threshold holds for the country level alone. At the city level even a single station
    // gets the automatic title.
    void titlesAtTheCountryLevelFrom41Stations_data() {
        QTest::addColumn<MapClusters::Level>("level");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<MapBrowse::TitleVisibility>("visibility");
        using V = MapBrowse::TitleVisibility;
        QTest::newRow("country 40") << MapClusters::Level::country << qint64(40) << V::hidden;
        QTest::newRow("country 41") << MapClusters::Level::country << qint64(41) << V::automatic;
        QTest::newRow("country 1") << MapClusters::Level::country << qint64(1) << V::hidden;
        QTest::newRow("city 1") << MapClusters::Level::city << qint64(1) << V::automatic;
        QTest::newRow("city 40") << MapClusters::Level::city << qint64(40) << V::automatic;
    }
    void titlesAtTheCountryLevelFrom41Stations() {
        QFETCH(MapClusters::Level, level);
        QFETCH(qint64, count);
        QFETCH(MapBrowse::TitleVisibility, visibility);
        QCOMPARE(MapBrowse::titleVisibility(level, count), visibility);
    }

    // Singular and plural differ in three words, has and have, station and stations, it and them,
    // so both sentences are spelled out. Large counts carry no thousands separator.
    void unplacedNote_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << qint64(0) << QString();
        QTest::newRow("one") << qint64(1) << "1 station has no map location; find it in All Stations.";
        QTest::newRow("two") << qint64(2) << "2 stations have no map location; find them in All Stations.";
        QTest::newRow("many") << qint64(1234)
                              << "1234 stations have no map location; find them in All Stations.";
    }
    void unplacedNote() {
        QFETCH(qint64, count);
        QFETCH(QString, note);
        QCOMPARE(MapBrowse::unplacedNote(count), note);
        QCOMPARE(MapBrowse::unplacedNote(count).isEmpty(), count == 0);
    }

    void ringsCutToTheAreaKeepTheirHoles() {
        // Keeps the bounding rectangle in step with the points, as both are stored in a Piece.
        auto piece = [](QPolygonF points) { return WorldOutlines::Piece{points.boundingRect(), points}; };
        // A square island with a lake, the area's left edge running through both; one island away.
        const std::vector<WorldOutlines::Piece> rings = {
            piece(QPolygonF({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}})),
            piece(QPolygonF({{20, 40}, {60, 40}, {60, 60}, {20, 60}, {20, 40}})),
            piece(QPolygonF({{500, 500}, {510, 500}, {510, 510}, {500, 500}}))};
        // The area covers x from 40 to 240, so the island is cut to 40..100 and the lake to
        // 40..60. Both rings run the same way round, and a winding fill over them would count the
        // lake as land.
        const QRectF area(40, -10, 200, 200);
        const QPainterPath land = WorldOutlines::BandPaths::ringsWithin(rings, area);
        QVERIFY(land.contains(QPointF(80, 20)));    // land
        QVERIFY(!land.contains(QPointF(50, 50)));   // the lake
        QVERIFY(!land.contains(QPointF(150, 50)));  // sea
        QVERIFY(!land.contains(QPointF(30, 20)));   // cut away
        // The small allowance takes up rounding where the rings are cut along the area's edge.
        QVERIFY(area.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(land.boundingRect()));
        QVERIFY(WorldOutlines::BandPaths::ringsWithin(rings, QRectF(1000, 1000, 10, 10)).isEmpty());
    }

    // Other tests here use this region for their numbers, so a change to it also shifts what they
    // expect.
    void defaultRegion() {
        const MapRegion r = MapBrowse::defaultRegion();
        QCOMPARE(r.centerLatitude, 28.0);
        QCOMPARE(r.centerLongitude, 5.0);
        QCOMPARE(r.latitudeSpan, 120.0);
        QCOMPARE(r.longitudeSpan, 250.0);
    }

    // A bitrate of 0 stands for none, and empty texts are dropped together with their separator,
    // so no dot is left over at the start or the end.
    void stationDetailLeavesOutEmptyParts_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QString>("detail");
        QTest::newRow("both") << "Bavaria"
                              << "MP3" << 128 << QStringLiteral("Bavaria \u00b7 MP3 \u00b7 128 kbps");
        QTest::newRow("no state") << ""
                                  << "AAC" << 0 << "AAC";
        QTest::newRow("state only") << "Texas"
                                    << "" << 0 << "Texas";
        QTest::newRow("nothing") << ""
                                 << "" << 0 << "";
    }
    void stationDetailLeavesOutEmptyParts() {
        QFETCH(QString, state);
        QFETCH(QString, codec);
        QFETCH(int, bitrate);
        QFETCH(QString, detail);
        const Station station = testStation(
            {.id = "s", .state = state.toStdString(), .codec = codec.toStdString(), .bitrate = bitrate});
        QCOMPARE(MapBrowse::stationDetail(station), detail);
    }

    void mapStationsAreTheWorkingShownOnesByPopularity() {
        const auto make = [](std::string id, int64_t clicks, bool working,
                             std::vector<std::string> tags = {}) {
            return testStation(
                {.id = std::move(id), .tags = std::move(tags), .lastCheckOK = working, .clickCount = clicks});
        };
        // The two stations that must not appear, broken and hidden, have the most clicks. If
        // either got through, it would head the list and be noticed.
        const std::vector<Station> catalog{make("quiet", 5, true), make("broken", 900, false),
                                           make("hidden", 800, true), make("loud", 50, true),
                                           make("adult", 70, true, {"explicit"})};
        const TextSet excluded{"hidden"};
        const auto ids = [](const std::vector<Station>& stations) {
            QStringList out;
            for (const Station& s : stations) out << QString::fromStdString(s.id);
            return out;
        };
        // The last argument leaves out the station tagged explicit. Without it that station comes
        // first, as 70 clicks beat 50 and 5.
        QCOMPARE(ids(MapBrowse::mapStations(catalog, excluded, true)), QStringList({"loud", "quiet"}));
        QCOMPARE(ids(MapBrowse::mapStations(catalog, excluded, false)),
                 QStringList({"adult", "loud", "quiet"}));
        QCOMPARE(ids(MapBrowse::mapStations({}, excluded, false)), QStringList());
    }
};

// Creates the application object before the slots run, which drawing text into an image needs. The
// moc include has to stay below the class, since the generated code refers to it.
QTEST_MAIN(WorldMapRulesTest)
#include "WorldMapRules_test.moc"
