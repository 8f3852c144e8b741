#include "app/views/map/WorldMapWidget.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QSet>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/MapPins.h"
#include "app/views/map/PinLayer.h"
#include "app/views/map/WorldMapAccessible.h"
#include "app/views/map/WorldOutlines.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr double titleMaxWidth = 160;
constexpr double titleGap = 2;
constexpr double titleHalo = 2;
constexpr int imageCacheLimit = 4000;
// How long a frame may spend drawing pin and title images it lacks; the rest come from a thread.
constexpr int imageMillisecondsPerFrame = 6;
// How far the drawn map reaches beyond the view, so that most frames of a drag only copy it.
constexpr double baseMargin = 384;

}  // namespace

WorldMapWidget::WorldMapWidget(QWidget* parent) : QWidget(parent), outlines_(WorldOutlines::shared()) {
    setObjectName(QStringLiteral("worldMap"));
    setAccessibleName(tr("Map"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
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
    fittedRegion_ = region;
    if (!size().isEmpty()) camera_ = MapCamera::fitting(region, viewSize());
    update();
}

void WorldMapWidget::startAfresh(const MapRegion& region) {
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
    const QRectF near(point - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    std::vector<size_t> candidates;
    std::vector<QPointF> centres;
    std::vector<double> diameters;
    for (const size_t i : largestFirst_) {
        const QPointF at = camera_.toView(pins_[i].projected, viewSize());
        if (!near.contains(at)) continue;
        candidates.push_back(i);
        centres.push_back(at);
        diameters.push_back(pins_[i].diameter);
    }
    const auto hit = MapPins::pinAt(point, centres, diameters);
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
    for (const size_t i : largestFirst_)
        if (pinRect(i).intersects(view)) shown.push_back(i);
    return shown;
}

QRectF WorldMapWidget::pinRect(size_t index) const {
    const QPointF at = camera_.toView(pins_[index].projected, viewSize());
    const double r = pins_[index].diameter / 2;
    return {at.x() - r, at.y() - r, 2 * r, 2 * r};
}

void WorldMapWidget::pressPin(const std::string& id) {
    for (const auto& cluster : clusters_) {
        if (cluster.id != id) continue;
        const StationCluster picked = cluster;  // the receiver may replace the clusters
        emit clusterClicked(picked);
        return;
    }
}

std::optional<size_t> WorldMapWidget::focusedPinInView() const {
    if (focusedID_.isEmpty()) return std::nullopt;
    const auto i = indexOf(focusedID_);
    if (!i || !pinRect(*i).intersects(QRectF(QPointF(0, 0), viewSize()))) return std::nullopt;
    return i;
}

void WorldMapWidget::setFocusedPin(const QString& id) {
    if (id == focusedID_) return;
    focusedID_ = id;
    update();
    if (!id.isEmpty() && hasFocus()) WorldMapAccessible::pinFocused(this, id.toStdString());
}

bool WorldMapWidget::focusPinToward(QPointF direction) {
    const auto from = focusedPinInView();
    if (!from) return false;
    const std::vector<size_t> shown = pinsInView();
    std::vector<QPointF> centres;
    centres.reserve(shown.size());
    for (const size_t i : shown) centres.push_back(pinRect(i).center());
    const auto next = MapPins::nearestInDirection(pinRect(*from).center(), centres, direction);
    if (!next) return false;
    setFocusedPin(QString::fromStdString(clusters_[shown[*next]].id));
    return true;
}

void WorldMapWidget::moveCamera(const MapCamera& camera) {
    if (camera == camera_) return;
    camera_ = camera;
    fittedRegion_.reset();
    gestureMoved_ = true;
    update();
}

void WorldMapWidget::moveCameraInSteps(const MapCamera& camera) {
    if (camera == camera_) return;
    moveCamera(camera);
    if (!dragging_ && !pinching_) stepIdle_.start();
}

void WorldMapWidget::endGesture() {
    stepIdle_.stop();
    update();  // the settled scale draws the map sharp again
    if (!gestureMoved_) return;
    gestureMoved_ = false;
    emit cameraChangeEnded(region());
}

void WorldMapWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (size().isEmpty()) return;
    camera_ = fittedRegion_ ? MapCamera::fitting(*fittedRegion_, viewSize()) : camera_.limited(viewSize());
}

void WorldMapWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The pointer takes over from the keyboard; a click goes by the pins as drawn without it.
    setFocusedPin({});
    endGesture();
    dragging_ = true;
    panning_ = false;
    pressPoint_ = lastDragPoint_ = event->position();
}

void WorldMapWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        setCursor(clusterAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    if (!panning_ && (event->position() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!panning_) setCursor(Qt::ClosedHandCursor);
    panning_ = true;
    moveCamera(camera_.panned(event->position() - lastDragPoint_, viewSize()));
    lastDragPoint_ = event->position();
}

void WorldMapWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    if (!panning_) {
        if (const StationCluster* cluster = clusterAt(pressPoint_)) {
            const StationCluster picked = *cluster;  // the receiver may replace the clusters
            emit clusterClicked(picked);
        }
    }
    panning_ = false;
    unsetCursor();
    endGesture();
}

void WorldMapWidget::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y();
    if (notches == 0) return QWidget::wheelEvent(event);
    event->accept();
    moveCameraInSteps(camera_.zoomed(std::exp2(notches / 240.0), event->position(), viewSize()));
}

void WorldMapWidget::keyPressEvent(QKeyEvent* event) {
    const QSizeF view = viewSize();
    const auto focused = focusedPinInView();
    // Zooming keeps the focused pin where it is, so the pins under it come apart around it.
    const QPointF anchor =
        focused ? pinRect(*focused).center() : QPointF(view.width() / 2, view.height() / 2);
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (focused) return pressPin(clusters_[*focused].id);
            return QWidget::keyPressEvent(event);
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return moveCameraInSteps(camera_.zoomed(2, anchor, view));
        case Qt::Key_Minus:
            return moveCameraInSteps(camera_.zoomed(0.5, anchor, view));
        case Qt::Key_Left:
            if (focusPinToward({-1, 0})) return;
            return moveCameraInSteps(camera_.panned({view.width() / 8, 0}, view));
        case Qt::Key_Right:
            if (focusPinToward({1, 0})) return;
            return moveCameraInSteps(camera_.panned({-view.width() / 8, 0}, view));
        case Qt::Key_Up:
            if (focusPinToward({0, -1})) return;
            return moveCameraInSteps(camera_.panned({0, view.height() / 8}, view));
        case Qt::Key_Down:
            if (focusPinToward({0, 1})) return;
            return moveCameraInSteps(camera_.panned({0, -view.height() / 8}, view));
        default:
            QWidget::keyPressEvent(event);
    }
}

void WorldMapWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const std::vector<size_t> shown = pinsInView();
    if (!shown.empty() && event->reason() == Qt::TabFocusReason)
        setFocusedPin(QString::fromStdString(clusters_[shown.front()].id));
    else if (!shown.empty() && event->reason() == Qt::BacktabFocusReason)
        setFocusedPin(QString::fromStdString(clusters_[shown.back()].id));
    else if (const auto focused = focusedPinInView())
        WorldMapAccessible::pinFocused(this, clusters_[*focused].id);
    update();
}

void WorldMapWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool WorldMapWidget::focusNextPrevChild(bool next) {
    const std::vector<size_t> shown = pinsInView();
    if (hasFocus() && !shown.empty()) {
        const auto focused = focusedPinInView();
        const auto at = focused ? std::find(shown.begin(), shown.end(), *focused) : shown.end();
        std::optional<size_t> to;
        if (at == shown.end())
            to = next ? shown.front() : shown.back();
        else if (next && at + 1 != shown.end())
            to = *(at + 1);
        else if (!next && at != shown.begin())
            to = *(at - 1);
        if (to) {
            setFocusedPin(QString::fromStdString(clusters_[*to].id));
            return true;
        }
        setFocusedPin({});
    }
    return QWidget::focusNextPrevChild(next);
}

bool WorldMapWidget::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) return pinchEvent(static_cast<QGestureEvent*>(event));
    if (event->type() == QEvent::NativeGesture)
        return nativeGestureEvent(static_cast<QNativeGestureEvent*>(event));
    return QWidget::event(event);
}

bool WorldMapWidget::pinchEvent(QGestureEvent* event) {
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch) return QWidget::event(event);
    event->accept(pinch);
    if (pinch->state() == Qt::GestureStarted) {
        endGesture();
        pinching_ = true;
    }
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged && pinch->scaleFactor() > 0)
        moveCamera(camera_.zoomed(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()), viewSize()));
    if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
        pinching_ = false;
        endGesture();
    }
    return true;
}

bool WorldMapWidget::nativeGestureEvent(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
        case Qt::BeginNativeGesture:
            endGesture();
            pinching_ = true;
            break;
        case Qt::ZoomNativeGesture:
            moveCamera(camera_.zoomed(1 + event->value(), event->position(), viewSize()));
            if (!pinching_) stepIdle_.start();  // a zoom without a begin still ends
            break;
        case Qt::EndNativeGesture:
            pinching_ = false;
            endGesture();
            break;
        default:
            return QWidget::event(event);
    }
    event->accept();
    return true;
}

void WorldMapWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        pinImages_.clear();
        titleImages_.clear();
        cutPins_.clear();
        ++imageGeneration_;
        update();
    }
    QWidget::changeEvent(event);
}

WorldMapWidget::Colors WorldMapWidget::colors() const {
    const bool dark = Style::isDark(palette());
    const QColor accent = Tint::color(palette());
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
    frameClock_.start();
    const Colors c = colors();
    const PinLayer pins = layOutPins(c);
    QPainter painter(this);
    painter.fillRect(rect(), c.sea);
    paintMap(painter, c);
    for (size_t n = 0; n < pins.items.size(); ++n) pins.draw(painter, n);
}

void WorldMapWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cutPins_.clear();
}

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

QString WorldMapWidget::pinKey(int64_t count, bool selected, const QColor& accent) {
    // The tint can change with the theme without a palette change reaching this widget.
    return ClusterPin::label(count) + (selected ? QLatin1Char('s') : QLatin1Char('n')) +
           QString::number(accent.rgba(), 16);
}

bool WorldMapWidget::frameHasTime() const {
    return !frameClock_.isValid() || frameClock_.elapsed() < imageMillisecondsPerFrame;
}

QImage WorldMapWidget::pinImage(int64_t count, bool selected, const QColor& accent) {
    const QString key = pinKey(count, selected, accent);
    auto found = pinImages_.constFind(key);
    if (found != pinImages_.constEnd()) return *found;
    if (!frameHasTime()) {
        prepareImages();
        return {};
    }
    if (pinImages_.size() > imageCacheLimit) pinImages_.clear();
    return *pinImages_.insert(key, ClusterPin::render(count, selected, accent, devicePixelRatioF()));
}

PinLayer::Item WorldMapWidget::cutPin(size_t index, const PinLayer::Item& pin, const QPolygonF& worldArea) {
    const double pixelRatio = pin.image.devicePixelRatio();
    const QPointF at = pin.topLeft * pixelRatio;
    const QPointF wholePixels(std::floor(at.x()), std::floor(at.y()));
    const QPointF phase = at - wholePixels;
    // Within a thousandth of a pixel of where it was cut, a pin is drawn as it was.
    const auto samePhase = [&](QPointF other) {
        return std::abs(other.x() - phase.x()) < 1e-3 && std::abs(other.y() - phase.y()) < 1e-3;
    };
    CutPin& cut = cutPins_[index];
    if (cut.item.image.isNull() || cut.pinImage != pin.image.cacheKey() || cut.seamWidth != pin.seamWidth ||
        cut.worldArea != worldArea || !samePhase(cut.phase))
        cut = {PinLayer::cut(pin), pin.image.cacheKey(), worldArea, pin.seamWidth, wholePixels, phase};
    PinLayer::Item item = cut.item;
    item.topLeft += (wholePixels - cut.wholePixels) / pixelRatio;
    return item;
}

QFont WorldMapWidget::titleFont() const {
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF WorldMapWidget::titleSide(const QString& title, const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(title, Qt::ElideRight, titleMaxWidth);
    return {std::ceil(metrics.horizontalAdvance(text) + 2 * titleHalo),
            std::ceil(metrics.height() + 2 * titleHalo)};
}

QImage WorldMapWidget::renderTitle(const QString& title, const QFont& font, const Colors& c,
                                   double pixelRatio) {
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(title, Qt::ElideRight, titleMaxWidth);
    const QSizeF side = titleSide(title, font);
    QImage image((side * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addText(QPointF(titleHalo, titleHalo + metrics.ascent()), font, text);
    p.strokePath(path, QPen(c.halo, 2 * titleHalo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, c.title);
    return image;
}

QImage WorldMapWidget::titleImage(const QString& title, const Colors& c) {
    auto found = titleImages_.constFind(title);
    if (found != titleImages_.constEnd()) return *found;
    if (!frameHasTime()) {
        prepareImages();
        return {};
    }
    if (titleImages_.size() > imageCacheLimit) titleImages_.clear();
    return *titleImages_.insert(title, renderTitle(title, titleFont(), c, devicePixelRatioF()));
}

void WorldMapWidget::prepareImages() {
    if (preparingImages_ > 0) return;
    const Colors c = colors();
    struct Wanted {
        QString key;
        int64_t count = 0;  // a pin's; a title's key is the title
        bool pin = true;
        bool selected = false;
    };
    std::vector<Wanted> wanted;
    QSet<QString> seen;
    const std::string selected = selectedID_.toStdString();
    const auto want = [&](size_t i) {
        const int64_t count = clusters_[i].count();
        const bool isSelected = !selected.empty() && clusters_[i].id == selected;
        const QString key = pinKey(count, isSelected, c.accent);
        if (!pinImages_.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            wanted.push_back({key, count, true, isSelected});
        }
        if (!pins_[i].titled) return;
        const QString title = QString::fromStdString(clusters_[i].title);
        if (!titleImages_.contains(title) && !seen.contains(title)) {
            seen.insert(title);
            wanted.push_back({title, 0, false, false});
        }
    };
    // Those in view first, then the rest, larger first.
    std::vector<bool> inView(clusters_.size(), false);
    for (size_t i : pinsInView()) {
        inView[i] = true;
        want(i);
    }
    const size_t wantedInView = wanted.size();
    for (size_t i : largestFirst_)
        if (!inView[i]) want(i);
    // Two pieces: what the view shows comes first. Not more: text drawn on several threads at
    // once waits on the font database's lock, and so would the frames.
    const uint64_t generation = imageGeneration_;
    for (const auto& [from, to] :
         {std::pair{size_t(0), wantedInView}, std::pair{wantedInView, wanted.size()}}) {
        if (from == to) continue;
        std::vector<Wanted> part(wanted.begin() + from, wanted.begin() + to);
        ++preparingImages_;
        auto* watcher = new QFutureWatcher<std::vector<std::pair<Wanted, QImage>>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            --preparingImages_;
            if (generation != imageGeneration_) return;
            for (const auto& [item, image] : watcher->result()) {
                QHash<QString, QImage>& cache = item.pin ? pinImages_ : titleImages_;
                if (!cache.contains(item.key)) cache.insert(item.key, image);
            }
            update();
        });
        watcher->setFuture(
            QtConcurrent::run([part = std::move(part), font = titleFont(), c, dpr = devicePixelRatioF()] {
                std::vector<std::pair<Wanted, QImage>> drawn;
                drawn.reserve(part.size());
                for (const Wanted& item : part)
                    drawn.emplace_back(item,
                                       item.pin ? ClusterPin::render(item.count, item.selected, c.accent, dpr)
                                                : renderTitle(item.key, font, c, dpr));
                return drawn;
            }));
    }
}

bool WorldMapWidget::drawnInFull() const {
    if (!mapIsSharp()) return false;
    const Colors c = colors();
    const std::string selected = selectedID_.toStdString();
    for (size_t i : pinsInView()) {
        if (!pinImages_.contains(
                pinKey(clusters_[i].count(), !selected.empty() && clusters_[i].id == selected, c.accent)))
            return false;
        if (pins_[i].titled && !titleImages_.contains(QString::fromStdString(clusters_[i].title)))
            return false;
    }
    return true;
}

}  // namespace tolvane
