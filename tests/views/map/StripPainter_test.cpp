#include <QtTest>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <random>
#include <vector>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapPins.h"
#include "app/views/map/PinLayer.h"
#include "app/views/map/StripPainter.h"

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

}  // namespace

class StripPainterTest : public QObject {
    Q_OBJECT

private slots:
    void theBandsAreTheImageDrawnAtOnce_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<int>("strips");
        QTest::addColumn<bool>("inBands");
        QTest::addColumn<bool>("anyAreas");
        for (const bool any : {false, true})
            for (unsigned seed = 1; seed <= 6; ++seed) {
                const char* areas = any ? "any areas" : "own areas";
                QTest::addRow("seed %u, %s, 1x", seed, areas) << QSize(530, 381) << 1.0 << 8 << true << any;
                QTest::addRow("seed %u, %s, 2x", seed, areas) << QSize(1060, 762) << 2.0 << 6 << true << any;
                QTest::addRow("seed %u, %s, 1.25x", seed, areas)
                    << QSize(663, 476) << 1.25 << 7 << true << any;
                QTest::addRow("seed %u, %s, 1.5x", seed, areas) << QSize(795, 571) << 1.5 << 5 << true << any;
            }
        QTest::addRow("seed 1, one band") << QSize(530, 381) << 1.0 << 1 << false << true;
        // No few points span whole pixels.
        QTest::addRow("seed 1, at an odd scale at once") << QSize(530, 381) << 1.1 << 8 << false << true;
    }
    void theBandsAreTheImageDrawnAtOnce() {
        QFETCH(QSize, pixels);
        QFETCH(double, pixelRatio);
        QFETCH(int, strips);
        QFETCH(bool, inBands);
        QFETCH(bool, anyAreas);
        const unsigned seed = QString(QTest::currentDataTag()).section(QLatin1Char(' '), 1, 1).toUInt();
        const PinLayer layer = crowd(QSizeF(pixels) / pixelRatio, pixelRatio, seed, anyAreas);
        QVERIFY(layer.cutPins() > 50);
        QImage atOnce = background(pixels, pixelRatio);
        {
            QPainter painter(&atOnce);
            for (size_t n = 0; n < layer.items.size(); ++n) layer.draw(painter, n);
        }
        QImage inStrips = background(pixels, pixelRatio);
        // Half the cases hand in a spare from an earlier frame, whose pixels must not show.
        QImage spare;
        if (seed % 2 == 0) {
            spare = QImage(pixels, inStrips.format());
            spare.fill(Qt::magenta);
        }
        const int bands = StripPainter::paint(inStrips, spare, layer.bounds(), strips,
                                              [&](QPainter& painter, size_t n) { layer.draw(painter, n); });
        QCOMPARE(bands > 1, inBands);
        QVERIFY(bands <= strips);
        QCOMPARE(inStrips.devicePixelRatio(), pixelRatio);
        int differing = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) differing += atOnce.pixel(x, y) != inStrips.pixel(x, y);
        QCOMPARE(differing, 0);
        // The crowd is there at all.
        QVERIFY(inStrips != background(pixels, pixelRatio));
    }
};

QTEST_MAIN(StripPainterTest)
#include "StripPainter_test.moc"
