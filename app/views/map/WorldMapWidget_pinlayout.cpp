// Which pins and titles a frame shows, where, and in what order.

#include "app/views/map/WorldMapWidget.h"

#include <algorithm>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapPins.h"

namespace tolvane {

namespace {

constexpr double titleGap = 2;

}  // namespace

PinLayer WorldMapWidget::layOutPins(const Colors& c) {
    PinLayer layer;
    const QSizeF view = viewSize();
    const QRectF visible = QRectF(QPointF(0, 0), view)
                               .adjusted(-ClusterPin::maxDiameter, -ClusterPin::maxDiameter,
                                         ClusterPin::maxDiameter, ClusterPin::maxDiameter);
    const std::string selected = selectedID_.toStdString();
    const std::string focused = hasFocus() ? focusedID_.toStdString() : std::string();
    // Larger first; they are drawn last, over the smaller ones.
    std::vector<std::pair<size_t, QPointF>> shown;
    std::vector<size_t> shownIndices;
    std::vector<double> diameters;
    for (const size_t i : largestFirst_) {
        const QPointF at = camera_.toView(pins_[i].projected, view);
        if (!visible.contains(at)) continue;
        shown.emplace_back(i, at);
        shownIndices.push_back(i);
        diameters.push_back(pins_[i].diameter);
    }
    // The larger pins have their images first when the frame's time runs short.
    std::vector<QImage> images(clusters_.size());
    for (const auto& [i, at] : shown)
        images[i] =
            pinImage(clusters_[i].count(), !selected.empty() && clusters_[i].id == selected, c.accent);
    const auto pinItem = [&](size_t n) {
        const auto& [i, at] = shown[n];
        PinLayer::Item item;
        item.image = images[i];
        const QSizeF side = item.image.deviceIndependentSize();
        item.topLeft = at - QPointF(side.width() / 2, side.height() / 2);
        item.centre = at;
        item.radius = diameters[n] / 2;
        return item;
    };
    std::optional<size_t> focusedPin;
    // A pin as large as a neighbour it overlaps keeps to its own side of them.
    const double worldSize = camera_.worldSize();
    if (ownAreas_.worldSize != worldSize || ownAreas_.shown != shownIndices) {
        std::vector<QPointF> inWorld;
        inWorld.reserve(shownIndices.size());
        for (const size_t i : shownIndices) inWorld.push_back(pins_[i].projected * worldSize);
        ownAreas_ = {worldSize, std::move(shownIndices),
                     MapPins::ownAreas(inWorld, diameters, ClusterPin::imageMargin + 1)};
    }
    const QPointF worldToView = camera_.toView(QPointF(0, 0), view);
    if (cutPinsWorldSize_ != worldSize) {
        cutPins_.clear();
        cutPinsWorldSize_ = worldSize;
    }
    cutPinsBehind_ = false;
    layer.items.reserve(shown.size() + 1);
    for (size_t n = shown.size(); n-- > 0;) {
        const size_t i = shown[n].first;
        if (!focused.empty() && clusters_[i].id == focused) {
            focusedPin = n;
            continue;
        }
        PinLayer::Item& item = layer.items.emplace_back(pinItem(n));
        const std::optional<QPolygonF>& ownArea = ownAreas_.areas[n];
        if (!ownArea) continue;
        item.ownArea = ownArea->translated(worldToView);
        const bool isSelected = !selected.empty() && clusters_[i].id == selected;
        item.seamWidth = 2 * ClusterPin::borderWidth(isSelected);
        if (!item.image.isNull()) item = cutPin(i, item, *ownArea);
    }
    // The keyboard's pin lies over every other, with a ring around it.
    if (focusedPin) {
        PinLayer::Item& item = layer.items.emplace_back(pinItem(*focusedPin));
        item.ring = true;
        layer.ringHalo = c.halo;
        layer.ringColor = c.title;
    }
    // Titles of larger clusters first; a title that would cover a title already placed or the pin
    // of a cluster at least as large is left out.
    std::vector<QRectF> placed;
    std::vector<QRectF> circles;
    circles.reserve(shown.size());
    for (const auto& [i, at] : shown) {
        const double r = pins_[i].diameter / 2;
        circles.emplace_back(at.x() - r, at.y() - r, 2 * r, 2 * r);
    }
    for (size_t n = 0; n < shown.size(); ++n) {
        const auto& [i, at] = shown[n];
        if (!pins_[i].titled) continue;
        const QString title = QString::fromStdString(clusters_[i].title);
        const QImage image = titleImage(title, c);
        // A title still being drawn keeps its place, so the titles around it do not move when it comes.
        const QSizeF side = image.isNull() ? titleSide(title, titleFont()) : image.deviceIndependentSize();
        const QRectF box(at.x() - side.width() / 2, at.y() + pins_[i].diameter / 2 + titleGap, side.width(),
                         side.height());
        const auto covers = [&](const QRectF& r) { return r.intersects(box); };
        if (std::any_of(placed.begin(), placed.end(), covers)) continue;
        bool coversPin = false;
        for (size_t m = 0; m < n && !coversPin; ++m) coversPin = covers(circles[m]);
        if (coversPin) continue;
        placed.push_back(box);
        if (image.isNull()) continue;
        PinLayer::Item& item = layer.items.emplace_back();
        item.image = image;
        item.topLeft = box.topLeft();
    }
    return layer;
}

}  // namespace tolvane
