/*
 * Exercises the world map from its outline data to its pins, mostly by sending input events
 * straight to the widget. The central rule is that each gesture which moves the camera emits
 * cameraChangeEnded once: drags and pinches at their explicit end, wheel steps and keys after an
 * idle time. Signal spies count the emissions, and waits longer than the idle time show that no
 * late one follows. Other tests cover hit testing of pins, their accessibility interfaces, the
 * selection and the refusal of damaged data. The last one saves images drawn from a station
 * snapshot.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <string>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/WorldMapWidget.h"
#include "app/views/map/WorldOutlines.h"
#include "kit/query/MapClusters.h"
#include "support/GrabSheet.h"
#include "support/Snapshot.h"

using namespace tolvane;

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // `held` is the button state after the event: the left button for press and move, none for
    // release.
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the tests can check signals on the next line.
    QApplication::sendEvent(w, &event);
}

void sendWheel(QWidget* w, QPointF at, int angle) {
    // Only the angle is filled in, in eighths of a degree: 120 is one notch of an ordinary wheel.
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

void sendPinch(QWidget* w, Qt::NativeGestureType type, double value) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // The gesture is placed at the widget's centre with two fingers. `value` matters for the zoom
    // type; begin and end are sent with 0.
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, w->mapToGlobal(at),
                              value, QPointF());
    QApplication::sendEvent(w, &event);
}

StationCluster cluster(std::string id, double lat, double lon, int count) {
    StationCluster c;
    c.id = std::move(id);
    // The title repeats the ID, which is why the accessibility test expects "city-berlin" in the
    // pin's name.
    c.title = c.id;
    c.coordinate = {lat, lon};
    for (int i = 0; i < count; ++i) c.stationIDs.push_back(c.id + "-" + std::to_string(i));
    return c;
}

}  // namespace

class WorldMapWidgetTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WorldMapWidget> shownMap() {
        auto map = std::make_unique<WorldMapWidget>();
        map->resize(900, 600);
        map->setRegion({50, 10, 0, 40});
        map->show();
        // Only a warning, because QVERIFY returns without a value and cannot be used in a function
        // that returns one.
        if (!QTest::qWaitForWindowExposed(map.get())) qWarning("map not exposed");
        return map;
    }

private slots:
    void theOutlinesResourceLoads() {
        QString error;
        const auto outlines =
            WorldOutlines::load(QDir(TOLVANE_RESOURCE_SOURCE_DIR).filePath("world-map.bin"), &error);
        QVERIFY2(outlines, qPrintable(error));
        QCOMPARE(outlines->details().size(), size_t(2));
        QCOMPARE(outlines->details()[0].scale, 110);
        QCOMPARE(outlines->details()[1].scale, 50);
        // The second level of detail must hold more land shapes than the first, so the order in
        // the file matters.
        QVERIFY(outlines->details()[1].land.size() > outlines->details()[0].land.size());
        QVERIFY(!outlines->details()[0].borders.empty());
        QVERIFY(!WorldOutlines::shared().details().empty());
    }

    void aDamagedResourceIsRefused() {
        QTemporaryDir dir;
        QFile source(QDir(TOLVANE_RESOURCE_SOURCE_DIR).filePath("world-map.bin"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // Three kinds of damage: the last 3 bytes cut off, one byte too many, and the first 4
        // bytes replaced. Trailing data is therefore refused just like missing data.
        for (const QByteArray& damaged :
             {bytes.left(bytes.size() - 3), bytes + "x", QByteArray("TVWX") + bytes.mid(4)}) {
            QFile out(dir.filePath("map.bin"));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
            // Closing writes out buffered data; load() opens the file by name and would otherwise
            // see it incomplete.
            out.close();
            QString error;
            QVERIFY(!WorldOutlines::load(out.fileName(), &error));
            QVERIFY(!error.isEmpty());
        }
        // The error argument may be left out.
        QVERIFY(!WorldOutlines::load(dir.filePath("missing.bin")));
    }

    void startsAtTheDefaultRegion() {
        WorldMapWidget map;
        map.resize(1000, 700);
        const MapRegion r = map.region();
        // The widget's shape decides which of the two spans fits exactly and which is widened, so
        // one of them has to meet its limit. The small tolerance absorbs rounding.
        QVERIFY(std::abs(r.longitudeSpan - 250) < 1e-6 || r.latitudeSpan >= 120 - 1e-6);
        QVERIFY(r.longitudeSpan >= 250 - 1e-6);
        QCOMPARE(MapBrowse::levelForLongitudeSpan(r.longitudeSpan), MapClusters::Level::country);
    }

    void aDragEndsOnceAtRelease() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        const MapRegion before = map->region();
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        for (int x = 410; x <= 500; x += 10)
            sendMouse(map.get(), QEvent::MouseMove, {double(x), 320}, Qt::LeftButton);
        QCOMPARE(ended.count(), 0);
        // Dragging right pulls the map along with the pointer, so the centre moves west.
        QVERIFY(map->region().centerLongitude < before.centerLongitude);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {500, 320}, Qt::NoButton);
        QCOMPARE(ended.count(), 1);
        const auto region = ended.at(0).at(0).value<MapRegion>();
        // The signal carries the final region, the same one the map reports afterwards.
        QCOMPARE(region.centerLongitude, map->region().centerLongitude);
        // Shows that the idle timer for wheel steps does not add a second signal after a drag.
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 1);
    }

    void aClickMovesNothingAndEndsNothing() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        // One pixel of movement is too little to count as a drag, so the camera stays where it is.
        sendMouse(map.get(), QEvent::MouseMove, {401, 300}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {401, 300}, Qt::NoButton);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(clicked.count(), 0);  // sea, no pin
    }

    void aRunOfWheelStepsEndsOnceWhenIdle() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        const double span = map->region().longitudeSpan;
        // Sent back to back: the idle time-out cannot pass between the steps, however busy the
        // machine.
        for (int i = 0; i < 3; ++i) sendWheel(map.get(), {450, 300}, 120);
        QCOMPARE(ended.count(), 0);
        QVERIFY(map->region().longitudeSpan < span / 2);
        // Waits for the idle time-out, which ends the whole run with a single signal.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 2000);
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds * 2);
        QCOMPARE(ended.count(), 1);
        // Each step divides the span by the square root of 2, so three steps divide it by 2^1.5,
        // about 2.83: a span of 40 would end near 14.14.
        QVERIFY(std::abs(ended.at(0).at(0).value<MapRegion>().longitudeSpan - span / std::exp2(1.5)) < 1e-6);
    }

    void wheelStepsAtTheZoomLimitEndNothing() {
        auto map = shownMap();
        // At the same rate, 30 steps outwards ask for a factor of 2^15, far beyond the limit from
        // any starting span used here.
        for (int i = 0; i < 30; ++i) sendWheel(map.get(), {450, 300}, -120);
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        QTRY_COMPARE_WITH_TIMEOUT(map->region().longitudeSpan, MapCamera::maxLongitudeSpan, 100);
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);  // the run above ended
        ended.clear();
        // The span is already at its maximum, so this step changes nothing and must not start a
        // run that would later end with a signal.
        sendWheel(map.get(), {450, 300}, -120);
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 0);
    }

    void keysZoomAndPanAsOneGesture() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        const MapRegion before = map->region();
        QTest::keyClick(map.get(), Qt::Key_Plus);
        QTest::keyClick(map.get(), Qt::Key_Right);
        QCOMPARE(ended.count(), 0);
        // Both keys fall within one idle period and share one signal, whose region contains the
        // zoom as well as the pan.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 2000);
        const auto region = ended.at(0).at(0).value<MapRegion>();
        QVERIFY(std::abs(region.longitudeSpan - before.longitudeSpan / 2) < 1e-6);
        QVERIFY(region.centerLongitude > before.centerLongitude);
    }

    void aPinchEndsOnceAtItsEnd() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        const double span = map->region().longitudeSpan;
        sendPinch(map.get(), Qt::BeginNativeGesture, 0);
        for (int i = 0; i < 5; ++i) sendPinch(map.get(), Qt::ZoomNativeGesture, 0.2);
        // A pinch with resting fingers is still going on. Waiting past the idle time shows that
        // only the end event finishes it.
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 0);
        QVERIFY(map->region().longitudeSpan < span / 2);
        sendPinch(map.get(), Qt::EndNativeGesture, 0);
        QCOMPARE(ended.count(), 1);
    }

    void aGestureStartedWhileWheelStepsWaitEndsThemFirst() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        sendWheel(map.get(), {450, 300}, 120);
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        // The press ends the waiting wheel run at once, without its time-out, so the two gestures
        // keep separate signals.
        QCOMPARE(ended.count(), 1);  // the wheel run
        sendMouse(map.get(), QEvent::MouseMove, {300, 300}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {300, 300}, Qt::NoButton);
        QCOMPARE(ended.count(), 2);
        // The timer of the wheel run must have been stopped as well, or a third signal would
        // arrive here.
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 2);
    }

    void clickingAPinReportsItsCluster() {
        auto map = shownMap();
        // Two overlapping pins (Berlin drawn last lies on top) and one apart.
        map->setClusters({cluster("city-big", 52.5, 13.0, 300), cluster("city-berlin", 52.52, 13.4, 5),
                          cluster("city-paris", 48.85, 2.35, 12)},
                         MapClusters::Level::city);
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        // The offset (10, -5) is about 11 pixels from the centre and still inside the Paris
        // circle. The click 20 pixels to the left of the big pin reaches the part that Berlin
        // leaves uncovered.
        for (const auto& [id, offset] :
             {std::pair{"city-paris", QPointF(0, 0)}, std::pair{"city-paris", QPointF(10, -5)},
              std::pair{"city-berlin", QPointF(0, 0)}, std::pair{"city-big", QPointF(-20, 0)}}) {
            const auto at = map->pinCenter(QString::fromLatin1(id));
            QVERIFY(at);
            // Cleared in each round, so that the count and the argument belong to this click
            // alone.
            clicked.clear();
            QTest::mouseClick(map.get(), Qt::LeftButton, Qt::NoModifier, (*at + offset).toPoint());
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.at(0).at(0).value<StationCluster>().id, std::string(id));
        }
        // Just outside Paris's circle (diameter about 29.6) nothing is hit.
        clicked.clear();
        // The radius is about 14.8, so 17 pixels below the centre misses the pin by roughly 2.
        QTest::mouseClick(map.get(), Qt::LeftButton, Qt::NoModifier,
                          (*map->pinCenter("city-paris") + QPointF(0, 17)).toPoint());
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(ended.count(), 0);
        // A drag that starts on a pin pans and picks nothing.
        const QPointF start = *map->pinCenter("city-paris");
        sendMouse(map.get(), QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseMove, start + QPointF(40, 0), Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, start + QPointF(40, 0), Qt::NoButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(ended.count(), 1);
        // The pin has moved by the same 40 pixels as the pointer, so the map stays fixed under the
        // cursor.
        QVERIFY((*map->pinCenter("city-paris") - (start + QPointF(40, 0))).manhattanLength() < 1e-6);
    }

    void pinsInViewAreButtonsForAssistiveTechnology() {
        auto map = shownMap();
        map->setClusters({cluster("city-berlin", 52.52, 13.4, 5), cluster("city-new-york", 40.7, -74, 3)},
                         MapClusters::Level::city);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(map.get());
        QVERIFY(view);
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Map"));
        QCOMPARE(view->childCount(), 1);  // New York lies outside the view
        QAccessibleInterface* pin = view->child(0);
        QVERIFY(pin && pin->isValid());
        QCOMPARE(pin->role(), QAccessible::Button);
        QCOMPARE(pin->text(QAccessible::Name), QStringLiteral("city-berlin, 5 stations"));
        QCOMPARE(view->indexOfChild(pin), 0);
        // rect() and childAt() both use screen coordinates, so the centre needs no conversion.
        QCOMPARE(view->childAt(pin->rect().center().x(), pin->rect().center().y()), pin);
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        // Pressing through the interface must emit the same signal as a mouse click.
        pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<StationCluster>().id, std::string("city-berlin"));
        // New clusters without Berlin leave its interface invalid, not dangling.
        map->setClusters({cluster("city-new-york", 40.7, -74, 3)}, MapClusters::Level::city);
        // `pin` is the pointer fetched earlier, so its interface object has to outlive the cluster
        // and be able to answer.
        QVERIFY(!pin->isValid());
        QCOMPARE(view->childCount(), 0);
    }

    void theSelectedPinFollowsTheID() {
        auto map = shownMap();
        map->setClusters({cluster("city-paris", 48.85, 2.35, 12)}, MapClusters::Level::city);
        const QPoint at = map->pinCenter("city-paris")->toPoint();
        // Serves as the reference for both comparisons below.
        const QImage plain = map->grab().toImage();
        map->setSelectedClusterID("city-paris");
        const QImage selected = map->grab().toImage();
        // The selected pin is fully opaque accent with a wider white border.
        const double r = ClusterPin::diameter(12) / 2;
        // With a radius of about 14.8 this point is 12 pixels above the centre, where the wider
        // border of the selected pin reaches but the plain border does not.
        const QPoint border = at + QPoint(0, -int(r) + 2);
        QVERIFY(selected.pixelColor(border).lightness() > plain.pixelColor(border).lightness());
        map->setSelectedClusterID("country-FR");  // no such pin
        // An unknown ID also clears the earlier selection: the image must match the plain one
        // pixel for pixel.
        QCOMPARE(map->grab().toImage(), plain);
    }

    void grabsOfTheRealSnapshot() {
        const auto& stations = testpeers::snapshotStations();
        QVERIFY(stations.size() > 5000);
        struct Scene {
            const char* name;
            MapRegion region;
            MapClusters::Level level;
        };
        for (const Scene& scene :
             {Scene{"world-country", MapBrowse::defaultRegion(), MapClusters::Level::country},
              Scene{"europe-city", {50.5, 9, 6, 16}, MapClusters::Level::city}}) {
            for (const bool dark : {false, true}) {
                WorldMapWidget map;
                // Set on this map alone, so the application palette stays untouched for the other
                // tests.
                map.setPalette(dark ? grabs::darkPalette() : grabs::lightPalette());
                map.resize(960, 700);
                map.setRegion(scene.region);
                // Makes sure the scene uses the level that belongs to its region at this widget
                // size; a changed threshold would show here.
                QCOMPARE(MapBrowse::levelForLongitudeSpan(map.region().longitudeSpan), scene.level);
                auto clusters = MapClusters::clusters(stations, scene.level);
                QVERIFY(!clusters.empty());
                // Copied out before the move below, which leaves `clusters` without usable
                // contents.
                const QString firstID = QString::fromStdString(clusters.front().id);
                map.setClusters(std::move(clusters), scene.level);
                map.setSelectedClusterID(firstID);
                // Checks only that the image could be saved; nothing is compared with a stored
                // picture.
                QVERIFY(grabs::save(
                    map, QStringLiteral("worldmap-%1-%2.png").arg(scene.name, dark ? "dark" : "light")));
            }
        }
    }
};

QTEST_MAIN(WorldMapWidgetTest)
#include "WorldMapWidget_test.moc"
