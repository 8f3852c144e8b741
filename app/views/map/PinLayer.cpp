#include "app/views/map/PinLayer.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvane {

void PinLayer::draw(QPainter& painter, size_t n) const {
    const Item& item = items[n];
    const auto paintImage = [&] {
        if (!item.image.isNull()) painter.drawImage(item.topLeft, item.image);
    };
    if (item.ring) {
        paintImage();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = item.radius + ringGap + ringWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ringHalo, ringWidth + 2));
        painter.drawEllipse(item.centre, r, r);
        painter.setPen(QPen(ringColor, ringWidth));
        painter.drawEllipse(item.centre, r, r);
        painter.restore();
        return;
    }
    if (!item.ownArea) {
        paintImage();
        return;
    }
    QPainterPath area;
    area.addPolygon(*item.ownArea);
    area.closeSubpath();
    painter.setClipPath(area, Qt::ReplaceClip);
    paintImage();
    // The seam with its neighbours gets the pin's white border, half on each side, within the
    // circle. Turning smoothing on draws the clip again, smooth: so before the circle is added.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(item.centre, item.radius, item.radius);
    painter.setClipPath(circle, Qt::IntersectClip);
    painter.strokePath(area, QPen(Qt::white, item.seamWidth));
    // Without a clip, turning smoothing off draws nothing again.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

PinLayer::Item PinLayer::cut(const Item& pin) {
    Item item;
    const double pixelRatio = pin.image.devicePixelRatio();
    // All the pin draws lies within its image and its own side.
    const QRectF reach = QRectF(pin.topLeft, pin.image.deviceIndependentSize()) & pin.ownArea->boundingRect();
    const QRect pixels = QRectF(reach.topLeft() * pixelRatio, reach.size() * pixelRatio).toAlignedRect();
    item.topLeft = QPointF(pixels.topLeft()) / pixelRatio;
    item.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    item.image.setDevicePixelRatio(pixelRatio);
    item.image.fill(Qt::transparent);
    QPainter painter(&item.image);
    painter.translate(-item.topLeft);
    PinLayer alone;
    alone.items.push_back(pin);
    alone.draw(painter, 0);
    return item;
}

}  // namespace tolvane
