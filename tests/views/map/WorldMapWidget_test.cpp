/*
 * Drives a real WorldMapWidget with synthetic mouse, wheel, pinch and key events and checks the
 * signals it sends, the pixels it paints and what it tells assistive technology. Gestures move the
 * camera at once, but cameraChangeEnded comes a single time per gesture: at release for drags and
 * pinches, after an idle time for wheel steps and keys. Painting may take several frames, so
 * pictures are compared only after settledGrab has waited for drawnInFull. Tests make their own
 * map, in many cases through shownMap, which fixes the size and region that the pixel distances
 * here are worked out from.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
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

// Goes through sendEvent, so the widget has handled the event by the time this returns and the
// checks can follow directly. The buttons held are given apart from the left button itself,
// because at a release none is down any more.
void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// An angle of 120 is one notch of an ordinary mouse wheel. The pixel delta stays empty and the
// phase is NoScrollPhase, so the widget cannot learn from the event that the scrolling is over and
// has to rely on its idle time.
void sendWheel(QWidget* w, QPointF at, int angle) {
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// The pinch is centred on the widget. The value matters for the zoom steps; the begin and end
// events are sent with 0.
void sendPinch(QWidget* w, Qt::NativeGestureType type, double value) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, w->mapToGlobal(at),
                              value, QPointF());
    QApplication::sendEvent(w, &event);
}

// The title repeats the ID so that accessible names can be foretold, and the count sets the pin's
// diameter: 5 stations give about 26.9 pixels, 300 the largest size, 54.
StationCluster cluster(std::string id, double lat, double lon, int count) {
    StationCluster c;
    c.id = std::move(id);
    c.title = c.id;
    c.coordinate = {lat, lon};
    for (int i = 0; i < count; ++i) c.stationIDs.push_back(c.id + "-" + std::to_string(i));
    return c;
}

}  // namespace

class WorldMapWidgetTest : public QObject {
    Q_OBJECT

private:
    // A grab once the pins and titles that did not fit in a frame's time have come.
    static QImage settledGrab(WorldMapWidget& map) {
        // The comma expression paints first and then asks, because grabbing is what moves the
        // drawing on. Asking alone could wait for a frame that does not come. A helper that
        // returns an image cannot fail the test by itself, so it warns.
        if (!QTest::qWaitFor([&] { return map.grab(), map.drawnInFull(); }))
            qWarning("map not drawn in full");
        // The image is in device pixels. Tests that read it at widget coordinates therefore count
        // on a device pixel ratio of 1.
        return map.grab().toImage();
    }

    // A latitude span of 0 leaves the scale to the width: 40 degrees in 900 pixels are 22.5 pixels
    // per degree, in a world 8100 pixels wide. The view runs from longitude -10 to 30. Tests name
    // the cluster level themselves, so it need not match this span.
    std::unique_ptr<WorldMapWidget> shownMap() {
        auto map = std::make_unique<WorldMapWidget>();
        map->resize(900, 600);
        map->setRegion({50, 10, 0, 40});
        map->show();
        if (!QTest::qWaitForWindowExposed(map.get())) qWarning("map not exposed");
        if (!QTest::qWaitFor([&] { return map->drawnInFull(); })) qWarning("map not drawn");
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
        // The details are ordered from coarse to fine, and the finer one has more pieces of land.
        QVERIFY(outlines->details()[1].land.size() > outlines->details()[0].land.size());
        QVERIFY(!outlines->details()[0].borders.empty());
        // shared() takes no path, so it is checked on its own: the load above says nothing about
        // it.
        QVERIFY(!WorldOutlines::shared().details().empty());
    }

    // The three damaged copies are three bytes short, one byte too long, and wrong in their first
    // four bytes. The loader therefore has to check the opening bytes and the exact length in both
    // directions, not just whether it can read far enough.
    void aDamagedResourceIsRefused() {
        QTemporaryDir dir;
        QFile source(QDir(TOLVANE_RESOURCE_SOURCE_DIR).filePath("world-map.bin"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        for (const QByteArray& damaged :
             {bytes.left(bytes.size() - 3), bytes + "x", QByteArray("TVWX") + bytes.mid(4)}) {
            // The same file is used for all three copies. It is cut to nothing on opening, so a
            // shorter copy keeps no tail of the longer one before it.
            QFile out(dir.filePath("map.bin"));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
            // Closing writes out what is still buffered. Loading before that could see an
            // incomplete file and refuse it for the wrong reason.
            out.close();
            QString error;
            QVERIFY(!WorldOutlines::load(out.fileName(), &error));
            QVERIFY(!error.isEmpty());
        }
        // Here no error text is asked for, so the loader must cope with being given nowhere to put
        // it.
        QVERIFY(!WorldOutlines::load(dir.filePath("missing.bin")));
    }

    void startsAtTheDefaultRegion() {
        WorldMapWidget map;
        map.resize(1000, 700);
        const MapRegion r = map.region();
        // The widget's shape seldom matches the region's, so one span may be larger than asked.
        // The test accepts either an exact width or enough height, and then insists that the width
        // is not less than 250.
        QVERIFY(std::abs(r.longitudeSpan - 250) < 1e-6 || r.latitudeSpan >= 120 - 1e-6);
        QVERIFY(r.longitudeSpan >= 250 - 1e-6);
        QCOMPARE(MapBrowse::levelForLongitudeSpan(r.longitudeSpan), MapClusters::Level::country);
    }

    void aDragEndsOnceAtRelease() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        const MapRegion before = map->region();
        // The moves add up to 100 pixels to the right of the press, which at 22.5 pixels per
        // degree shifts the centre about 4.4 degrees west.
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        for (int x = 410; x <= 500; x += 10)
            sendMouse(map.get(), QEvent::MouseMove, {double(x), 320}, Qt::LeftButton);
        QCOMPARE(ended.count(), 0);
        QVERIFY(map->region().centerLongitude < before.centerLongitude);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {500, 320}, Qt::NoButton);
        QCOMPARE(ended.count(), 1);
        // The signal carries the region as it stands at the release, so a receiver has no need to
        // ask the map again.
        const auto region = ended.at(0).at(0).value<MapRegion>();
        QCOMPARE(region.centerLongitude, map->region().centerLongitude);
        // Waits past the idle time to show that a drag does not also start the timer that ends
        // wheel runs.
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 1);
    }

    // A hand rarely holds still during a click, so a move of one pixel must still count as a click
    // and not as a drag.
    void aClickMovesNothingAndEndsNothing() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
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
        // The steps have already moved the camera but no event loop has run since, so the idle
        // timer has had no chance to fire.
        QCOMPARE(ended.count(), 0);
        QVERIFY(map->region().longitudeSpan < span / 2);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 2000);
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds * 2);
        QCOMPARE(ended.count(), 1);
        // One notch zooms by the square root of 2, so three make 2 to the power 1.5, about 2.83,
        // and 40 degrees become about 14.1.
        QVERIFY(std::abs(ended.at(0).at(0).value<MapRegion>().longitudeSpan - span / std::exp2(1.5)) < 1e-6);
    }

    // From 40 to 360 degrees is a factor of 9, which seven outward steps cover. Thirty leave the
    // map surely at its limit.
    void wheelStepsAtTheZoomLimitEndNothing() {
        auto map = shownMap();
        for (int i = 0; i < 30; ++i) sendWheel(map.get(), {450, 300}, -120);
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        QTRY_COMPARE_WITH_TIMEOUT(map->region().longitudeSpan, MapCamera::maxLongitudeSpan, 100);
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);  // the run above ended
        // Throws away the signal of the long run, so that the count below belongs to the single
        // step that follows.
        ended.clear();
        // This step cannot change the camera. Were it to end a gesture, the receiver would be told
        // of a new region identical to the last.
        sendWheel(map.get(), {450, 300}, -120);
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 0);
    }

    // Both keys fall within one idle time and so share one signal, with the combined result: the
    // plus key halves the span and the right arrow moves the centre east. The map has no clusters
    // here, so the arrow pans instead of going to a pin.
    void keysZoomAndPanAsOneGesture() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        const MapRegion before = map->region();
        QTest::keyClick(map.get(), Qt::Key_Plus);
        QTest::keyClick(map.get(), Qt::Key_Right);
        QCOMPARE(ended.count(), 0);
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
        // Added together, five steps of 0.2 would just double the scale and leave exactly half the
        // span. The check below asks for less than half, so the steps have to compound: 1.2 to the
        // fifth power is about 2.49.
        for (int i = 0; i < 5; ++i) sendPinch(map.get(), Qt::ZoomNativeGesture, 0.2);
        // Fingers may rest on the pad for longer than the idle time. A pinch waits for its end
        // event, and the timer must not end it early.
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 0);
        QVERIFY(map->region().longitudeSpan < span / 2);
        sendPinch(map.get(), Qt::EndNativeGesture, 0);
        QCOMPARE(ended.count(), 1);
    }

    // Two kinds of gesture overlap here. The press has to close the waiting wheel run before the
    // drag begins, or one signal would stand for both.
    void aGestureStartedWhileWheelStepsWaitEndsThemFirst() {
        auto map = shownMap();
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        sendWheel(map.get(), {450, 300}, 120);
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        QCOMPARE(ended.count(), 1);  // the wheel run
        sendMouse(map.get(), QEvent::MouseMove, {300, 300}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {300, 300}, Qt::NoButton);
        QCOMPARE(ended.count(), 2);
        // The press must also have stopped the wheel's timer, which otherwise fires now and adds a
        // third signal.
        QTest::qWait(WorldMapWidget::wheelIdleMilliseconds + 100);
        QCOMPARE(ended.count(), 2);
    }

    void clickingAPinReportsItsCluster() {
        auto map = shownMap();
        // A small pin wholly under a large one, a small one half under it, and one apart; the small
        // ones come last, as they would be drawn last in the clusters' order.
        map->setClusters({cluster("city-big", 52.5, 13.0, 300), cluster("city-berlin", 52.52, 13.4, 5),
                          cluster("city-potsdam", 52.5, 14.6, 5), cluster("city-paris", 48.85, 2.35, 12)},
                         MapClusters::Level::city);
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        QSignalSpy ended(map.get(), &WorldMapWidget::cameraChangeEnded);
        // 27 pixels. The pin for Potsdam lies 1.6 degrees east of the big one, 36 pixels, with a
        // radius of about 13.5. The point 3 pixels inside the big circle is thus 24 from one
        // centre and 12 from the other, inside both.
        const double bigRadius = ClusterPin::diameter(300) / 2;
        const QPointF towardPotsdam(bigRadius - 3, 0);
        // The pin whose centre the offset starts from and the pin expected to open are kept apart,
        // as they differ where a larger pin covers a smaller one.
        struct Click {
            const char* pin;
            QPointF offset;
            const char* opens;
        };
        for (const Click& click :
             {Click{"city-paris", {0, 0}, "city-paris"}, Click{"city-paris", {10, -5}, "city-paris"},
              Click{"city-big", {-20, 0}, "city-big"},
              // Where pins overlap, the larger one takes the click.
              Click{"city-berlin", {0, 0}, "city-big"}, Click{"city-big", towardPotsdam, "city-big"},
              Click{"city-potsdam", {0, 0}, "city-potsdam"}, Click{"city-potsdam", {6, 0}, "city-potsdam"}}) {
            // Asked anew for each click, since the position depends on the camera. The optional is
            // empty for an ID with no pin.
            const auto at = map->pinCenter(QString::fromLatin1(click.pin));
            QVERIFY(at);
            clicked.clear();
            QTest::mouseClick(map.get(), Qt::LeftButton, Qt::NoModifier, (*at + click.offset).toPoint());
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.at(0).at(0).value<StationCluster>().id, std::string(click.opens));
        }
        // The half-covered pin really reaches under the large one there.
        const QPointF overlap = *map->pinCenter("city-big") + towardPotsdam;
        // Guards the test's own layout: if the two circles did not meet at this point, the click
        // there would prove nothing about overlap.
        QVERIFY(QLineF(overlap, *map->pinCenter("city-potsdam")).length() < ClusterPin::diameter(5) / 2);
        // Just outside Paris's circle (diameter about 29.6) nothing is hit.
        clicked.clear();
        QTest::mouseClick(map.get(), Qt::LeftButton, Qt::NoModifier,
                          (*map->pinCenter("city-paris") + QPointF(0, 17)).toPoint());
        QCOMPARE(clicked.count(), 0);
        // None of the clicks so far has moved the camera.
        QCOMPARE(ended.count(), 0);
        // A drag that starts on a pin pans and picks nothing.
        const QPointF start = *map->pinCenter("city-paris");
        sendMouse(map.get(), QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseMove, start + QPointF(40, 0), Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, start + QPointF(40, 0), Qt::NoButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(ended.count(), 1);
        // The pin stays under the pointer for the whole 40 pixels. The distance a pointer must
        // travel before a drag counts is not lost from the movement.
        QVERIFY((*map->pinCenter("city-paris") - (start + QPointF(40, 0))).manhattanLength() < 1e-6);
    }

    void theLargerPinIsDrawnOverTheSmallerOnes() {
        auto map = shownMap();
        map->setClusters({cluster("city-big", 52.5, 13.0, 300)}, MapClusters::Level::city);
        const QImage alone = settledGrab(*map);
        // A small pin wholly under the large one shows at most as a shade through the large pin's
        // translucent fill: neither its white border nor its label comes through.
        map->setClusters({cluster("city-big", 52.5, 13.0, 300), cluster("city-berlin", 52.52, 13.4, 5)},
                         MapClusters::Level::city);
        const QImage both = settledGrab(*map);
        const QPointF big = *map->pinCenter("city-big");
        // Staying 2 pixels inside the circle leaves out the white border, 1.5 wide, and its
        // smoothed rim. What remains is a disc of radius 25.
        const double inside = ClusterPin::diameter(300) / 2 - 2;
        int compared = 0, largest = 0;
        for (int y = int(big.y() - inside); y <= int(big.y() + inside); ++y) {
            for (int x = int(big.x() - inside); x <= int(big.x() + inside); ++x) {
                if (QLineF(big, QPointF(x, y)).length() > inside) continue;
                ++compared;
                const QColor a = alone.pixelColor(x, y), b = both.pixelColor(x, y);
                largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
            }
        }
        // The disc holds nearly 2000 pixels. The check fails if a wrong centre or radius left
        // hardly anything to compare.
        QVERIFY(compared > 1000);
        // A fill of 0.85 lets 0.15 of what lies below through, at most about 38 of 255 per
        // channel, and 2 are added for rounding. White lettering or a border drawn on top would
        // differ by far more.
        QVERIFY2(largest <= 255 * (1 - ClusterPin::fillOpacity(false)) + 2,
                 qPrintable(QString::number(largest)));
        // Hit testing has to agree with what is drawn: the centre of the hidden pin belongs to the
        // pin that covers it.
        QCOMPARE(map->clusterAt(*map->pinCenter("city-berlin"))->id, std::string("city-big"));
    }

    void pinsOfOneSizeShareTheirOverlap() {
        auto map = shownMap();
        // Two of the largest size, about 20 pixels apart.
        const StationCluster a = cluster("city-a", 50, 10, 300), b = cluster("city-b", 50, 10.9, 400);
        map->setClusters({a}, MapClusters::Level::city);
        const QImage onlyA = settledGrab(*map);
        map->setClusters({b}, MapClusters::Level::city);
        const QImage onlyB = settledGrab(*map);
        map->setClusters({b, a}, MapClusters::Level::city);
        const QImage both = settledGrab(*map);
        const QPointF ca = *map->pinCenter("city-a"), cb = *map->pinCenter("city-b");
        // Makes sure that the overlap is deep enough for one pin, drawn whole, to hide the other's
        // count.
        QVERIFY(QLineF(ca, cb).length() < ClusterPin::maxDiameter / 2);
        // Each pin's middle, its count, shows as if it were alone.
        for (const auto& [centre, alone] : {std::pair{ca, onlyA}, std::pair{cb, onlyB}}) {
            // The border between the two runs about 10 pixels from either centre, so a square
            // reaching 6 pixels each way stays on the pin's own side.
            const QRect middle = QRectF(centre - QPointF(6, 6), QSizeF(12, 12)).toRect();
            QCOMPARE(both.copy(middle), alone.copy(middle));
        }
        // A click opens the pin whose centre is nearer.
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        // The points at 0.4 and 0.6 of the way are 8.1 and 12.15 pixels from the two centres. That
        // leaves enough room for the click to be rounded to whole pixels.
        for (const auto& [at, id] :
             {std::pair{ca, "city-a"}, std::pair{cb, "city-b"}, std::pair{ca + (cb - ca) * 0.4, "city-a"},
              std::pair{ca + (cb - ca) * 0.6, "city-b"}}) {
            clicked.clear();
            QTest::mouseClick(map.get(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.at(0).at(0).value<StationCluster>().id, std::string(id));
        }
    }

    // How pins of one size share their overlap is kept while the scale and the pins in view stay:
    // it must move with a drag and be made again for new pins in the same places in the list.
    void theSharedOverlapFollowsThePins() {
        auto map = shownMap();
        const StationCluster a = cluster("city-a", 50, 10, 300), b = cluster("city-b", 50, 10.9, 400);
        // East of b now, where a's part of the overlap was west of it.
        const StationCluster movedA = cluster("city-a", 50, 11.8, 300);
        // Replaces the map's clusters with a single pin and compares the middle at the present
        // camera. The picture of both has to be taken before this is called, and the clusters set
        // again before the map is used for another case.
        const auto middleAsAlone = [&](const QImage& both, const StationCluster& alone) {
            map->setClusters({alone}, MapClusters::Level::city);
            const QImage onlyIt = settledGrab(*map);
            const QPointF centre = *map->pinCenter(QString::fromStdString(alone.id));
            const QRect middle = QRectF(centre - QPointF(6, 6), QSizeF(12, 12)).toRect();
            return both.copy(middle) == onlyIt.copy(middle);
        };

        map->setClusters({b, a}, MapClusters::Level::city);
        // Settling first makes the map work out the shared areas before the drag, so that the
        // later picture depends on what it kept.
        settledGrab(*map);
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseMove, {430, 315}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseMove, {460, 330}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {460, 330}, Qt::NoButton);
        const QImage dragged = settledGrab(*map);
        QVERIFY(middleAsAlone(dragged, a));
        QVERIFY(middleAsAlone(dragged, b));

        // The comparisons above left a single pin on the map, so both are put back before the
        // second case.
        map->setClusters({b, a}, MapClusters::Level::city);
        settledGrab(*map);
        // Same IDs, same number of pins, same places in the list; only the position of one has
        // changed. Areas kept by ID or by index alone would still cut this pin on its eastern
        // side.
        map->setClusters({b, movedA}, MapClusters::Level::city);
        const QImage moved = settledGrab(*map);
        QVERIFY(QLineF(*map->pinCenter("city-a"), *map->pinCenter("city-b")).length() <
                ClusterPin::maxDiameter / 2);
        QVERIFY(middleAsAlone(moved, movedA));
        QVERIFY(middleAsAlone(moved, b));
    }

    // Each pin cut back to its own side is cut once per scale and kept: a later frame drawn from
    // what was kept must look as the pins drawn afresh, after a drag, a change of selection, and a
    // move by half a pixel. A crowd too large to cut again in one frame's time is cut over the
    // next frames, and the map is drawn in full only once it is.
    void cutPinsKeptLookAsDrawnAfresh_data() {
        // The change is named by a string: empty for the drag alone, which happens in all four
        // rows before any further change.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("crowd");
        QTest::newRow("drag") << QString() << false;
        QTest::newRow("selection") << "select" << false;
        QTest::newRow("half a pixel") << "resize" << false;
        QTest::newRow("half a pixel, every city") << "resize" << true;
    }
    void cutPinsKeptLookAsDrawnAfresh() {
        QFETCH(QString, change);
        QFETCH(bool, crowd);
        auto map = shownMap();
        std::vector<StationCluster> clusters;
        if (crowd) {
            // A width of 120 degrees makes 7.5 pixels per degree, so the cities of the snapshot
            // crowd together and many pins need cutting.
            map->setRegion({45, 10, 0, 120});
            clusters = MapClusters::clusters(testpeers::snapshotStations(), MapClusters::Level::city);
        } else {
            // Pins of the largest size in a row, each overlapping the next.
            for (int n = 0; n < 8; ++n)
                clusters.push_back(cluster("city-" + std::to_string(n), 50, 5 + 0.9 * n, 300 + n));
        }
        map->setClusters(clusters, MapClusters::Level::city);
        settledGrab(*map);
        sendMouse(map.get(), QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        // The drag goes by whole pixels, 37 and 11, so pins already drawn can be reused just by
        // moving them.
        sendMouse(map.get(), QEvent::MouseMove, {437, 311}, Qt::LeftButton);
        sendMouse(map.get(), QEvent::MouseButtonRelease, {437, 311}, Qt::NoButton);
        settledGrab(*map);
        if (change == "select") map->setSelectedClusterID("city-3");
        if (change == "resize") {
            // The view's middle, and so every pin, moves by half a pixel; the camera stays.
            map->resize(map->width() + 1, map->height() + 1);
            // Frames follow by themselves until every pin is cut where it lies.
            QCoreApplication::processEvents();
            // Nothing is grabbed in this wait, unlike in settledGrab: the map must ask for its
            // further frames itself until the crowd is done.
            QVERIFY(QTest::qWaitFor([&] { return map->drawnInFull(); }));
        }
        const QImage kept = settledGrab(*map);
        // New clusters are cut afresh.
        map->setClusters(clusters, MapClusters::Level::city);
        // Compares whole pictures, not just the middles. The selection has to outlast the new
        // clusters, otherwise the row that selects city-3 would differ here.
        QCOMPARE(kept, settledGrab(*map));
    }

    // Follows the keyboard through one long session, so each step depends on the focus that the
    // one before it left. The map sits between two line edits to show where Tab enters and leaves
    // it.
    void pinsAreButtonsForTheKeyboard() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        auto* map = new WorldMapWidget(&window);
        auto* after = new QLineEdit(&window);
        column->addWidget(before);
        column->addWidget(map, 1);
        column->addWidget(after);
        window.resize(900, 660);
        map->setRegion({50, 10, 0, 40});
        // A cross of pins around one in the middle, and one under the middle's large pin.
        map->setClusters({cluster("city-north", 55, 10, 20), cluster("city-west", 50, 0, 30),
                          cluster("city-middle", 50, 10, 300), cluster("city-east", 50, 20, 40),
                          cluster("city-south", 46, 10, 10), cluster("city-under", 50.02, 10.3, 5)},
                         MapClusters::Level::city);
        window.show();
        window.activateWindow();
        // Keyboard focus goes to a widget only in the active window, so without this wait the
        // first Tab could miss the map.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy clicked(map, &WorldMapWidget::clusterClicked);
        const auto focused = [&] { return map->focusedClusterID(); };

        // Tab goes from pin to pin, the larger first, and then leaves the map.
        before->setFocus();
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            // Sent to whichever widget has the focus: the line edit for the first Tab, the map
            // from then on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), map);
            order << focused();
        }
        // The counts are 300, 40, 30, 20, 10 and 5. Tab follows that order and not the one in
        // which the clusters were given.
        QCOMPARE(order, QStringList({"city-middle", "city-east", "city-west", "city-north", "city-south",
                                     "city-under"}));
        // The pin under the large one is reached and opens.
        QTest::keyClick(map, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.takeFirst().at(0).value<StationCluster>().id, std::string("city-under"));
        QTest::keyClick(map, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        // Leaving the map clears the focused pin. Coming back with Backtab then enters at the last
        // one, as the next lines show.
        QCOMPARE(focused(), QString());
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), map);
        QCOMPARE(focused(), QString("city-under"));
        QTest::keyClick(map, Qt::Key_Backtab);
        QCOMPARE(focused(), QString("city-south"));

        // Arrows go to the nearest pin that way; Space opens it too.
        QTest::keyClick(map, Qt::Key_Up);
        // From the southern pin the middle one is straight up. The pin under it is slightly
        // further away and to the side.
        QCOMPARE(focused(), QString("city-middle"));
        // The steps form a chain, each starting from the pin that the one before it reached.
        struct Step {
            Qt::Key key;
            const char* to;
        };
        // The pin under the middle one lies just right of its centre.
        for (const Step& step : {Step{Qt::Key_Right, "city-under"}, Step{Qt::Key_Right, "city-east"},
                                 Step{Qt::Key_Left, "city-under"}, Step{Qt::Key_Left, "city-middle"},
                                 Step{Qt::Key_Left, "city-west"}, Step{Qt::Key_Right, "city-middle"},
                                 Step{Qt::Key_Up, "city-north"}}) {
            QTest::keyClick(map, step.key);
            // In the last step the covered pin is much nearer than city-north and lies a touch
            // higher than the middle, but almost straight to the right. City-north is within 45
            // degrees of up, so it comes first.
            QCOMPARE(focused(), QString(step.to));
        }
        QTest::keyClick(map, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.takeFirst().at(0).value<StationCluster>().id, std::string("city-north"));

        // For assistive technology the focused pin is the map's focus child.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(map);
        // Focus inside the map is not widget focus, so a screen reader learns of the pin through
        // this interface.
        QAccessibleInterface* pin = view->focusChild();
        QVERIFY(pin);
        QCOMPARE(pin->text(QAccessible::Name), QStringLiteral("city-north, 20 stations"));
        QVERIFY(pin->state().focused);

        // With no pin that way the arrow pans, and the pin keeps the keyboard.
        QTest::keyClick(map, Qt::Key_Right);
        // From the north, city-east lies right and down, just within 45 degrees. It is the
        // easternmost pin, which sets up the next step, where no pin is left to go to.
        QCOMPARE(focused(), QString("city-east"));
        const double east = map->region().centerLongitude;
        QTest::keyClick(map, Qt::Key_Right);
        QVERIFY(map->region().centerLongitude > east);
        QCOMPARE(focused(), QString("city-east"));

        // A click hands the map to the pointer.
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, map->pinCenter("city-west")->toPoint());
        // The pin that was clicked opens but does not take the keyboard focus, and the one that
        // had it loses it.
        QCOMPARE(focused(), QString());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.takeFirst().at(0).value<StationCluster>().id, std::string("city-west"));
    }

    void pinsInViewAreButtonsForAssistiveTechnology() {
        auto map = shownMap();
        map->setClusters({cluster("city-berlin", 52.52, 13.4, 5), cluster("city-new-york", 40.7, -74, 3)},
                         MapClusters::Level::city);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(map.get());
        QVERIFY(view);
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Map"));
        // The view ends at longitude -10, and pins outside it are not offered as children.
        QCOMPARE(view->childCount(), 1);  // New York lies outside the view
        QAccessibleInterface* pin = view->child(0);
        QVERIFY(pin && pin->isValid());
        QCOMPARE(pin->role(), QAccessible::Button);
        QCOMPARE(pin->text(QAccessible::Name), QStringLiteral("city-berlin, 5 stations"));
        QCOMPARE(view->indexOfChild(pin), 0);
        // Both rect() and childAt() work in screen coordinates. Leaving out the step from widget
        // to screen in one of them would break this round trip.
        QCOMPARE(view->childAt(pin->rect().center().x(), pin->rect().center().y()), pin);
        QSignalSpy clicked(map.get(), &WorldMapWidget::clusterClicked);
        // The press action goes out through the same signal as a mouse click, so a receiver treats
        // both alike.
        pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<StationCluster>().id, std::string("city-berlin"));
        // New clusters without Berlin leave its interface invalid, not dangling.
        map->setClusters({cluster("city-new-york", 40.7, -74, 3)}, MapClusters::Level::city);
        // A screen reader may hold on to the interface after its pin is gone. The object has to
        // live on long enough to answer that it is no longer valid.
        QVERIFY(!pin->isValid());
        QCOMPARE(view->childCount(), 0);
    }

    void theSelectedPinFollowsTheID() {
        auto map = shownMap();
        map->setClusters({cluster("city-paris", 48.85, 2.35, 12)}, MapClusters::Level::city);
        const QPoint at = map->pinCenter("city-paris")->toPoint();
        const QImage plain = settledGrab(*map);
        map->setSelectedClusterID("city-paris");
        const QImage selected = settledGrab(*map);
        // The selected pin is fully opaque accent with a wider white border.
        const double r = ClusterPin::diameter(12) / 2;
        // The radius is about 14.8 and is cut to 14, so this pixel lies 12 above the centre,
        // nearly 3 inside the edge. The selected border, 3 wide, still covers it, while the plain
        // one, 1.5 wide, does not.
        const QPoint border = at + QPoint(0, -int(r) + 2);
        QVERIFY(selected.pixelColor(border).lightness() > plain.pixelColor(border).lightness());
        map->setSelectedClusterID("country-FR");  // no such pin
        // An ID without a pin is accepted and leaves nothing selected, so the picture returns
        // exactly to the one taken before.
        QCOMPARE(settledGrab(*map), plain);
    }

    void grabsOfTheRealSnapshot() {
        const auto& stations = testpeers::snapshotStations();
        // Makes sure that the snapshot was really read, since pictures of an almost empty map
        // would tell nothing.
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
                map.setPalette(dark ? grabs::darkPalette() : grabs::lightPalette());
                map.resize(960, 700);
                map.setRegion(scene.region);
                // The map may show more than the region asks for, which could lift the span over
                // 18 degrees. For Europe, 16 degrees in 960 pixels leave the latitudes about 570
                // of the 700 pixels, so the span stays at 16 and the city level is right.
                QCOMPARE(MapBrowse::levelForLongitudeSpan(map.region().longitudeSpan), scene.level);
                auto clusters = MapClusters::clusters(stations, scene.level);
                QVERIFY(!clusters.empty());
                // Taken before the clusters are moved into the map, as the local list cannot be
                // relied on afterwards.
                const QString firstID = QString::fromStdString(clusters.front().id);
                map.setClusters(std::move(clusters), scene.level);
                map.setSelectedClusterID(firstID);
                // This map is never shown, so grabbing it is what paints it, and the wait repeats
                // that until all pins have come.
                QTRY_VERIFY((map.grab(), map.drawnInFull()));
                // Two scenes in two palettes give four files, told apart by name. The pictures are
                // for looking at: the test checks that saving succeeds and compares no pixels.
                QVERIFY(grabs::save(
                    map, QStringLiteral("worldmap-%1-%2.png").arg(scene.name, dark ? "dark" : "light")));
            }
        }
    }
};

// Widgets need a QApplication, which this creates before the slots run. As the class is declared
// in a source file, the moc output is included below it.
QTEST_MAIN(WorldMapWidgetTest)
#include "WorldMapWidget_test.moc"
