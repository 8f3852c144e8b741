/*
 * Holds the map's camera and clusters and paints a frame from them. Cluster positions are
 * projected once, when the clusters are set, and the camera turns them into widget points whenever
 * a pin is drawn, hit or listed, so moving the camera leaves the pin data as it is. The vectors
 * built from the clusters share their indices, and images are cached apart from them. Setters
 * change the state and ask for a repaint; paintEvent then lays out the pins and draws sea, map and
 * pins in that order.
 */
#include "app/views/map/WorldMapWidget.h"

#include <QPainter>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapPins.h"
#include "app/views/map/WorldMapAccessible.h"
#include "app/views/map/WorldOutlines.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

WorldMapWidget::WorldMapWidget(QWidget* parent) : QWidget(parent), outlines_(WorldOutlines::shared()) {
    setObjectName(QStringLiteral("worldMap"));
    setAccessibleName(tr("Map"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt then skips clearing the background, which holds because paintEvent fills the entire
    // widget with the sea first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    WorldMapAccessible::install();
    stepIdle_.setSingleShot(true);
    stepIdle_.setInterval(wheelIdleMilliseconds);
    connect(&stepIdle_, &QTimer::timeout, this, &WorldMapWidget::endGesture);
    setRegion(MapBrowse::defaultRegion());
}

WorldMapWidget::~WorldMapWidget() = default;

void WorldMapWidget::setRegion(const MapRegion& region) {
    // Remembered even while the widget has no size to fit it to; region() answers with it until
    // there is one.
    fittedRegion_ = region;
    if (!size().isEmpty()) camera_ = MapCamera::fitting(region, viewSize());
    update();
}

void WorldMapWidget::startAfresh(const MapRegion& region) {
    // Stopped first, so that a run of steps still waiting for its end does not call endGesture on
    // the new region.
    stepIdle_.stop();
    dragging_ = panning_ = pinching_ = gestureMoved_ = false;
    unsetCursor();
    selectedID_.clear();
    focusedID_.clear();
    setRegion(region);
}

MapRegion WorldMapWidget::region() const {
    if (size().isEmpty() && fittedRegion_) return *fittedRegion_;
    return camera_.region(viewSize());
}

// pins_[i] always describes clusters_[i], so both are replaced together. The own areas and cut
// pins are stored by index and would belong to other clusters, so they go too; the selected id
// stays even if no cluster has it now.
void WorldMapWidget::setClusters(std::vector<StationCluster> clusters, MapClusters::Level level) {
    clusters_ = std::move(clusters);
    level_ = level;
    pins_.clear();
    pins_.reserve(clusters_.size());
    for (const auto& cluster : clusters_) {
        pins_.push_back(
            {WebMercator::project(cluster.coordinate.latitude, cluster.coordinate.longitude),
             ClusterPin::diameter(cluster.count()),
             MapBrowse::titleVisibility(level, cluster.count()) == MapBrowse::TitleVisibility::automatic});
    }
    largestFirst_ = MapPins::largestFirst(clusters_);
    ownAreas_ = {};
    cutPins_.clear();
    // Focus is kept by id, so it survives new clusters as long as one of them still has that id.
    if (!focusedID_.isEmpty() && !indexOf(focusedID_)) focusedID_.clear();
    // Ahead of need: a later zoom or pan shows pins and titles without drawing them first.
    prepareImages();
    update();
}

void WorldMapWidget::setSelectedClusterID(const QString& id) {
    if (id == selectedID_) return;
    selectedID_ = id;
    update();
}

const StationCluster* WorldMapWidget::clusterAt(QPointF point) const {
    // Only the pins near the point can be under it.
    const double reach = ClusterPin::maxDiameter / 2;
    // A circle covers the point only if its centre is within its radius, at most half of
    // maxDiameter, so this square misses none.
    const QRectF near(point - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    std::vector<size_t> candidates;
    std::vector<QPointF> centres;
    std::vector<double> diameters;
    // Going through largestFirst_ keeps the three lists in step and in that order.
    for (const size_t i : largestFirst_) {
        const QPointF at = camera_.toView(pins_[i].projected, viewSize());
        if (!near.contains(at)) continue;
        candidates.push_back(i);
        centres.push_back(at);
        diameters.push_back(pins_[i].diameter);
    }
    const auto hit = MapPins::pinAt(point, centres, diameters);
    // The hit counts candidates, not clusters: with candidates 7 and 2, a hit of 1 means cluster
    // 2. The pointer leads into clusters_ and lasts until the next setClusters.
    return hit ? &clusters_[candidates[*hit]] : nullptr;
}

std::optional<size_t> WorldMapWidget::indexOf(const QString& id) const {
    const std::string key = id.toStdString();
    for (size_t i = 0; i < clusters_.size(); ++i)
        if (clusters_[i].id == key) return i;
    return std::nullopt;
}

std::optional<QPointF> WorldMapWidget::pinCenter(const QString& id) const {
    if (const auto i = indexOf(id)) return camera_.toView(pins_[*i].projected, viewSize());
    return std::nullopt;
}

std::vector<size_t> WorldMapWidget::pinsInView() const {
    std::vector<size_t> shown;
    const QRectF view(QPointF(0, 0), viewSize());
    // Tests the square around the circle, and touching is not enough: a pin 20 wide centred at x =
    // -10 ends at 0 and is left out, at x = -9 it counts.
    for (const size_t i : largestFirst_)
        if (pinRect(i).intersects(view)) shown.push_back(i);
    return shown;
}

QRectF WorldMapWidget::pinRect(size_t index) const {
    const QPointF at = camera_.toView(pins_[index].projected, viewSize());
    const double r = pins_[index].diameter / 2;
    return {at.x() - r, at.y() - r, 2 * r, 2 * r};
}

void WorldMapWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        pinImages_.clear();
        titleImages_.clear();
        cutPins_.clear();
        // Images still being prepared in the old colours carry the earlier number and are dropped
        // when they arrive, so they cannot refill the caches just cleared.
        ++imageGeneration_;
        update();
    }
    QWidget::changeEvent(event);
}

WorldMapWidget::Colors WorldMapWidget::colors() const {
    const bool dark = Style::isDark(palette());
    const QColor accent = Tint::color(palette());
    // The values follow the order of the fields in Colors: sea, land, coast, border, title, halo,
    // accent. The halo's 220 of 255 lets a little of the map through.
    if (dark)
        return {QColor(0x1b, 0x27, 0x33),
                QColor(0x3a, 0x3f, 0x45),
                QColor(0x5f, 0x6b, 0x77),
                QColor(0x75, 0x7c, 0x84),
                QColor(0xec, 0xec, 0xec),
                QColor(0x1b, 0x27, 0x33, 220),
                accent};
    return {QColor(0xc4, 0xdb, 0xee),
            QColor(0xf3, 0xf0, 0xe8),
            QColor(0x9f, 0xb4, 0xc6),
            QColor(0xbd, 0xb2, 0xa2),
            QColor(0x2a, 0x2a, 0x2a),
            QColor(0xff, 0xff, 0xff, 220),
            accent};
}

void WorldMapWidget::paintEvent(QPaintEvent*) {
    // Started before the layout, which draws missing images only while the frame has time left.
    frameClock_.start();
    const Colors c = colors();
    const PinLayer pins = layOutPins(c);
    QPainter painter(this);
    painter.fillRect(rect(), c.sea);
    paintMap(painter, c);
    // Later items cover earlier ones, so the layout's order decides which pin is on top.
    for (size_t n = 0; n < pins.items.size(); ++n) pins.draw(painter, n);
    // The next frames cut the rest.
    if (cutPinsBehind_) QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
}

void WorldMapWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the cut pins are let go; the whole pin and title images stay for when the map is shown
    // again.
    cutPins_.clear();
}

}  // namespace tolvane
