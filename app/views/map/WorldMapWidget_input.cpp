// The map's input: the pointer, the wheel, pinches, the keys and the keyboard's pin.

#include "app/views/map/WorldMapWidget.h"

#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/views/map/MapPins.h"
#include "app/views/map/WorldMapAccessible.h"

namespace tolvane {

// Searches by id rather than index, so an id that no current cluster has does nothing.
void WorldMapWidget::pressPin(const std::string& id) {
    for (const auto& cluster : clusters_) {
        if (cluster.id != id) continue;
        const StationCluster picked = cluster;  // the receiver may replace the clusters
        emit clusterClicked(picked);
        return;
    }
}

// Focus is kept as an id and turned into an index into clusters_ at each call. A pin outside the
// view counts as no pin here while focusedID_ stays set, so the keys then pan and zoom about the
// middle.
std::optional<size_t> WorldMapWidget::focusedPinInView() const {
    if (focusedID_.isEmpty()) return std::nullopt;
    const auto i = indexOf(focusedID_);
    if (!i || !pinRect(*i).intersects(QRectF(QPointF(0, 0), viewSize()))) return std::nullopt;
    return i;
}

// An empty id clears the focus. The pin is announced only while the widget has keyboard focus.
void WorldMapWidget::setFocusedPin(const QString& id) {
    if (id == focusedID_) return;
    focusedID_ = id;
    update();
    if (!id.isEmpty() && hasFocus()) WorldMapAccessible::pinFocused(this, id.toStdString());
}

// Returns false when no pin in view has the focus or none lies that way, which tells the arrow
// keys to pan instead.
bool WorldMapWidget::focusPinToward(QPointF direction) {
    const auto from = focusedPinInView();
    if (!from) return false;
    const std::vector<size_t> shown = pinsInView();
    std::vector<QPointF> centres;
    centres.reserve(shown.size());
    for (const size_t i : shown) centres.push_back(pinRect(i).center());
    // The result indexes centres, which runs parallel to shown; shown then gives the index into
    // clusters_.
    const auto next = MapPins::nearestInDirection(pinRect(*from).center(), centres, direction);
    if (!next) return false;
    setFocusedPin(QString::fromStdString(clusters_[shown[*next]].id));
    return true;
}

// The drag, pinch, wheel and key handlers all move the map through here. It only notes that
// something moved; endGesture() reports it once, when the movement is over.
void WorldMapWidget::moveCamera(const MapCamera& camera) {
    if (camera == camera_) return;
    camera_ = camera;
    // Once moved by hand, the map no longer refits its region on a resize.
    fittedRegion_.reset();
    gestureMoved_ = true;
    update();
}

// Wheel and key steps have no closing event, so each one starts the idle wait over, and paintMap()
// takes the map as zooming while it runs. During a drag or pinch, the end of that gesture settles
// the map instead.
void WorldMapWidget::moveCameraInSteps(const MapCamera& camera) {
    if (camera == camera_) return;
    moveCamera(camera);
    if (!dragging_ && !pinching_) stepIdle_.start();
}

// Also called as a new press or pinch begins, so that steps still waiting to settle are reported
// before it.
void WorldMapWidget::endGesture() {
    stepIdle_.stop();
    update();  // the settled scale draws the map sharp again
    if (!gestureMoved_) return;
    // Cleared before the signal, so a receiver that leads back here does not report the same move
    // twice.
    gestureMoved_ = false;
    emit cameraChangeEnded(region());
}

void WorldMapWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (size().isEmpty()) return;
    // Set directly, not through moveCamera(), which would drop the fitted region and count the
    // resize as a gesture.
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
    // lastDragPoint_ stays at the press until the threshold is passed, so no distance is lost:
    // with a threshold of 10, a move to 6 pans nothing and one to 12 pans all 12.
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
        // A click goes by where the button went down, so a small slip before the release still
        // hits the same pin.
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
    // A usual wheel notch is 120, which gives 2^0.5, about 1.41; two notches double the scale and
    // two the other way halve it.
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
            // The map moves opposite to the key, as if dragged: in a view 800 wide, Left shifts it
            // 100 to the right.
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

// focusedID_ is kept for when focus returns; layOutPins() ignores it meanwhile, so the repaint
// removes the ring.
void WorldMapWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Tab walks the pins in view before leaving the widget. With shown as 4, 7, 2 and the focus on 7,
// Tab goes to 2 and Backtab to 4; Tab from 2 clears the pin and moves on.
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
    // The factor is relative to the previous change, so it applies to the current camera. The
    // centre comes in screen coordinates.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged && pinch->scaleFactor() > 0)
        moveCamera(camera_.zoomed(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()), viewSize()));
    // A cancelled pinch keeps the scale it reached and is reported like a finished one.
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
            // The value is an increment: 0.1 enlarges the map 1.1 times.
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

}  // namespace tolvane
