// The sea, land and borders under the pins, drawn off the UI thread around the view.

#include "app/views/map/WorldMapWidget.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "app/views/map/WorldOutlines.h"

namespace tolvane {

namespace {

// How far the drawn map reaches beyond the view, so that most frames of a drag only copy it.
constexpr double baseMargin = 384;

}  // namespace

QRectF WorldMapWidget::viewArea() const {
    return {camera_.center() * camera_.worldSize() - QPointF(width() / 2.0, height() / 2.0), viewSize()};
}

bool WorldMapWidget::baseCovers(const BaseMap& base, const QRectF& viewArea, bool anyScale) const {
    if (base.worldSize <= 0 || (!anyScale && base.worldSize != camera_.worldSize())) return false;
    const double scale = camera_.worldSize() / base.worldSize;
    return QRectF(base.area.topLeft() * scale, base.area.size() * scale).contains(viewArea);
}

bool WorldMapWidget::mapIsSharp() const {
    return !base_.image.isNull() && base_.land == colors().land.rgba() &&
           base_.pixelRatio == devicePixelRatioF() && baseCovers(base_, viewArea(), false);
}

void WorldMapWidget::paintMap(QPainter& painter, const Colors& c) {
    const QRectF view = viewArea();
    const bool zooming = pinching_ || stepIdle_.isActive();
    const bool looksRight =
        !base_.image.isNull() && base_.land == c.land.rgba() && base_.pixelRatio == devicePixelRatioF();
    if (looksRight && baseCovers(base_, view, false)) {
        // A drag that nears the edge of what is drawn has the map around it drawn ahead of need.
        const double ahead = baseMargin / 2;
        if (!base_.area.adjusted(ahead, ahead, -ahead, -ahead).contains(view)) prepareBase(view, c);
    } else if (!zooming || (!preparing_ && !(looksRight && baseCovers(base_, view, true)))) {
        // While a zoom runs the picture there is is drawn scaled; only one that no longer covers the
        // view is replaced, one at a time.
        prepareBase(view, c);
    }
    if (base_.image.isNull()) return;
    const double scale = camera_.worldSize() / base_.worldSize;
    const QRectF area(base_.area.topLeft() * scale, base_.area.size() * scale);
    painter.drawImage(QRectF(area.topLeft() - view.topLeft(), area.size()), base_.image);
}

void WorldMapWidget::prepareBase(const QRectF& viewArea, const Colors& c) {
    const double worldSize = camera_.worldSize();
    const double dpr = devicePixelRatioF();
    if (preparing_ && preparing_->worldSize == worldSize && preparing_->land == c.land.rgba() &&
        preparing_->pixelRatio == dpr && preparing_->area.contains(viewArea))
        return;
    BaseMap wanted;
    wanted.area = viewArea.adjusted(-baseMargin, -baseMargin, baseMargin, baseMargin);
    wanted.worldSize = worldSize;
    wanted.land = c.land.rgba();
    wanted.pixelRatio = dpr;
    preparing_ = wanted;
    const uint64_t preparation = ++preparation_;
    auto* watcher = new QFutureWatcher<BaseMap>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, preparation] {
        watcher->deleteLater();
        if (preparation != preparation_) return;
        base_ = watcher->result();
        preparing_.reset();
        update();
    });
    watcher->setFuture(QtConcurrent::run([&outlines = outlines_, wanted, c] {
        return drawBase(outlines, wanted.area, wanted.worldSize, c, wanted.pixelRatio);
    }));
}

WorldMapWidget::BaseMap WorldMapWidget::drawBase(const WorldOutlines& outlines, const QRectF& area,
                                                 double worldSize, const Colors& c, double pixelRatio) {
    BaseMap base;
    base.area = area;
    base.worldSize = worldSize;
    base.land = c.land.rgba();
    base.pixelRatio = pixelRatio;
    const QSize pixels(std::ceil(area.width() * pixelRatio), std::ceil(area.height() * pixelRatio));
    base.image = QImage(pixels, QImage::Format_RGB32);
    base.image.setDevicePixelRatio(pixelRatio);
    base.image.fill(c.sea);

    const WorldOutlines::BandPaths& paths = outlines.paths(WorldOutlines::bandOf(worldSize));
    const double k = worldSize / paths.bandWorldSize;
    QPainter painter(&base.image);
    // The image's pixel ratio already scales what the painter draws into it.
    painter.setTransform(QTransform(k, 0, 0, k, -area.left(), -area.top()));
    // Qt's antialiased fill of a path this large is some thirty times slower than the plain fill;
    // the antialiased coastline drawn over the edge smooths it as well.
    // Only the rings and borders that reach into the drawn area; the rings cut two pixels outside
    // it, where the coastline drawn along the cut cannot be seen.
    const QRectF within(area.topLeft() / k, area.size() / k);
    const double outside = 2 / k;
    const QPainterPath land = WorldOutlines::BandPaths::ringsWithin(
        paths.land, within.adjusted(-outside, -outside, outside, outside));
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.land);
    painter.drawPath(land);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen coast(c.coast, 0.8);
    coast.setCosmetic(true);
    painter.strokePath(land, coast);
    QPen border(c.border, 0.8);
    border.setCosmetic(true);
    painter.strokePath(WorldOutlines::BandPaths::linesWithin(paths.borders, within), border);
    return base;
}

}  // namespace tolvane
