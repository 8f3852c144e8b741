#include <QtTest>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <random>
#include <vector>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapPins.h"
#include "app/views/map/PinLayer.h"

using namespace tolvane;

namespace {

const QColor sea(0xc4, 0xdb, 0xee);
const QColor land(0xf3, 0xf0, 0xe8);
const QColor accent(0x35, 0x84, 0xe4);

// Sea with a smooth coast, as the map lies under its pins.
QImage background(QSize pixels, double pixelRatio) {
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    QPainter painter(&image);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), sea);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(land);
    painter.drawEllipse(QRectF(QPointF(10.3, 20.7), image.deviceIndependentSize() / 2));
    return image;
}

// A crowd laid out as the map lays out its pins: pins of every size at fractional places, most
// overlapping a neighbour and so cut back to their own side with a seam, one ringed, and titles.
// With `anyAreas` each pin is cut to five corners picked at random around it instead, which
// crosses itself as often as not: edges at every slant.
PinLayer crowd(QSizeF side, double pixelRatio, unsigned seed, bool anyAreas) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> turn(0, 6.283);
    std::uniform_real_distribution<double> x(-20, side.width() + 20), y(-20, side.height() + 20);
    std::uniform_int_distribution<int64_t> count(1, 400);
    std::vector<QPointF> centres;
    std::vector<double> diameters;
    std::vector<int64_t> counts;
    for (int n = 0; n < 300; ++n) {
        // Crowds around a few places, as cities crowd a continent.
        const QPointF at = n % 3 == 0 ? QPointF(x(random), y(random))
                                      : QPointF(side.width() * (0.3 + 0.1 * (n % 2)), side.height() * 0.45) +
                                            QPointF(x(random), y(random)) / 5;
        // Pins of a size in a few sizes, so that many meet one of theirs.
        const int64_t c = n % 4 == 0 ? count(random) : int64_t(1 + 24 * (n % 3));
        centres.push_back(at);
        diameters.push_back(ClusterPin::diameter(c));
        counts.push_back(c);
    }
    std::vector<std::optional<QPolygonF>> areas =
        MapPins::ownAreas(centres, diameters, ClusterPin::imageMargin + 1);
    if (anyAreas)
        for (size_t n = 0; n < centres.size(); ++n) {
            QPolygonF area;
            for (int corner = 0; corner < 5; ++corner) {
                const double angle = turn(random);
                area << centres[n] + QPointF(std::cos(angle), std::sin(angle)) * (diameters[n] / 2 + 4);
            }
            areas[n] = area;
        }
    PinLayer layer;
    layer.ringHalo = QColor(255, 255, 255, 220);
    layer.ringColor = QColor(0x2a, 0x2a, 0x2a);
    for (size_t n = centres.size(); n-- > 0;) {
        PinLayer::Item& item = layer.items.emplace_back();
        item.image = ClusterPin::render(counts[n], n % 50 == 7, accent, pixelRatio);
        const QSizeF imageSide = item.image.deviceIndependentSize();
        item.topLeft = centres[n] - QPointF(imageSide.width() / 2, imageSide.height() / 2);
        item.centre = centres[n];
        item.radius = diameters[n] / 2;
        item.ownArea = areas[n];
        item.seamWidth = 2 * ClusterPin::borderWidth(n % 50 == 7);
        item.ring = n == 11;
        if (item.ring) item.ownArea.reset();
    }
    // Titles: text in a halo, as the map draws them.
    for (size_t n = 0; n < centres.size(); n += 9) {
        QImage title((QSizeF(70, 17) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        title.setDevicePixelRatio(pixelRatio);
        title.fill(Qt::transparent);
        QPainter painter(&title);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath text;
        text.addText(QPointF(2, 13), QFont(), QStringLiteral("Title %1").arg(n));
        painter.strokePath(text, QPen(QColor(255, 255, 255, 220), 4));
        painter.fillPath(text, layer.ringColor);
        PinLayer::Item& item = layer.items.emplace_back();
        item.image = title;
        item.topLeft = centres[n] + QPointF(-35, diameters[n] / 2 + 2);
    }
    return layer;
}

// The crowd moved by whole device pixels.
PinLayer moved(PinLayer layer, QPoint devicePixels, double pixelRatio) {
    const QPointF by = QPointF(devicePixels) / pixelRatio;
    for (PinLayer::Item& item : layer.items) {
        item.topLeft += by;
        item.centre += by;
        if (item.ownArea) item.ownArea->translate(by);
    }
    return layer;
}

}  // namespace

class PinLayerTest : public QObject {
    Q_OBJECT

private slots:
    // The map keeps each pin it cut back to its own side and draws it, cut, again and again as
    // a drag moves it.
    void aPinCutOnceDrawsAsThePinCutInItsPlace_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<QPoint>("movedBy");
        QTest::addColumn<bool>("anyAreas");
        QTest::addColumn<unsigned>("seed");
        for (const bool any : {false, true})
            for (unsigned seed = 1; seed <= 3; ++seed) {
                const char* areas = any ? "any areas" : "own areas";
                QTest::addRow("seed %u, %s, 1x", seed, areas)
                    << QSize(530, 381) << 1.0 << QPoint(0, 0) << any << seed;
                QTest::addRow("seed %u, %s, 1x, moved", seed, areas)
                    << QSize(530, 381) << 1.0 << QPoint(8, -5) << any << seed;
                QTest::addRow("seed %u, %s, 2x, moved", seed, areas)
                    << QSize(1060, 762) << 2.0 << QPoint(-3, 7) << any << seed;
                QTest::addRow("seed %u, %s, 1.25x, moved", seed, areas)
                    << QSize(663, 476) << 1.25 << QPoint(5, 1) << any << seed;
                QTest::addRow("seed %u, %s, 1.5x", seed, areas)
                    << QSize(795, 571) << 1.5 << QPoint(0, 0) << any << seed;
            }
    }
    void aPinCutOnceDrawsAsThePinCutInItsPlace() {
        QFETCH(QSize, pixels);
        QFETCH(double, pixelRatio);
        QFETCH(QPoint, movedBy);
        QFETCH(bool, anyAreas);
        QFETCH(unsigned, seed);
        const PinLayer layer = crowd(QSizeF(pixels) / pixelRatio, pixelRatio, seed, anyAreas);
        const PinLayer there = moved(layer, movedBy, pixelRatio);
        QImage inPlace = background(pixels, pixelRatio);
        {
            QPainter painter(&inPlace);
            for (size_t n = 0; n < there.items.size(); ++n) there.draw(painter, n);
        }
        // Each pin cut where the crowd was, drawn where it is now.
        PinLayer fromCuts = there;
        int cuts = 0;
        for (size_t n = 0; n < layer.items.size(); ++n) {
            if (!layer.items[n].ownArea) continue;
            PinLayer::Item cut = PinLayer::cut(layer.items[n]);
            QVERIFY(!cut.ownArea);
            cut.topLeft += QPointF(movedBy) / pixelRatio;
            fromCuts.items[n] = cut;
            ++cuts;
        }
        QVERIFY(cuts > 50);
        QImage cutOnce = background(pixels, pixelRatio);
        {
            QPainter painter(&cutOnce);
            for (size_t n = 0; n < fromCuts.items.size(); ++n) fromCuts.draw(painter, n);
        }
        // A pin's fill is translucent: blended over the map at once, or over nothing first and then
        // over the map, its colours round apart by two steps at most. Where the image's edge cuts a
        // pin, Qt smooths the cut's edge in the outermost pixels differently: those are left out.
        int differing = 0, largest = 0;
        for (int y = 1; y + 1 < pixels.height(); ++y)
            for (int x = 1; x + 1 < pixels.width(); ++x) {
                const QRgb a = inPlace.pixel(x, y), b = cutOnce.pixel(x, y);
                const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b))});
                differing += most > 0;
                largest = std::max(largest, most);
            }
        qInfo("%d pixels differ, by %d at most", differing, largest);
        QVERIFY2(largest <= 2, qPrintable(QString::number(largest)));
        // The crowd is there at all.
        QVERIFY(cutOnce != background(pixels, pixelRatio));
    }
};

QTEST_MAIN(PinLayerTest)
#include "PinLayer_test.moc"
