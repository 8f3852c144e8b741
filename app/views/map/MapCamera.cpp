/*
 * Converts between degrees, the projected unit square and view pixels, and moves the camera within
 * its limits. A position is projected onto the square, then scaled by the world's size around the
 * centre; toProjected reverses that last step. Fitting, panning and zooming build a new camera and
 * pass it through limited, which settles the scale before the centre because the centre's range
 * depends on the scale.
 */
#include "app/views/map/MapCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane {

namespace WebMercator {

QPointF project(double latitude, double longitude) {
    // Without the clamp a pole would project towards infinity.
    const double lat = std::clamp(latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180;
    // At the equator the tangent is 1 and its logarithm 0, giving y = 0.5; y shrinks towards the
    // north.
    const double y = 0.5 - std::log(std::tan(std::numbers::pi / 4 + lat / 2)) / (2 * std::numbers::pi);
    return {(longitude + 180) / 360, y};
}

double latitudeOf(double y) {
    return std::atan(std::sinh((0.5 - y) * 2 * std::numbers::pi)) * 180 / std::numbers::pi;
}

double longitudeOf(double x) {
    return x * 360 - 180;
}

}  // namespace WebMercator

namespace {

// One axis of the pan limit: the centre keeps the world's edges outside the view, or centres a
// world narrower than the view.
double limitAxis(double center, double worldSize, double viewSize) {
    if (worldSize <= viewSize) return 0.5;
    const double half = viewSize / 2 / worldSize;
    // A 500 pixel view of a 1000 pixel world gives half = 0.25, so the centre stays within 0.25 to
    // 0.75.
    return std::clamp(center, half, 1 - half);
}

}  // namespace

MapCamera MapCamera::fitting(const MapRegion& region, QSizeF view) {
    const QPointF center = WebMercator::project(region.centerLatitude, region.centerLongitude);
    const double top = WebMercator::project(region.centerLatitude + region.latitudeSpan / 2, 0).y();
    const double bottom = WebMercator::project(region.centerLatitude - region.latitudeSpan / 2, 0).y();
    const double width = region.longitudeSpan / 360;
    // The centre's projected y is not midway between the region's edges: fit the larger half.
    const double height = 2 * std::max(center.y() - top, bottom - center.y());
    // Stands in when both spans are zero; limited then brings it down to the closest zoom allowed.
    double worldSize = 1e12;
    if (width > 0) worldSize = std::min(worldSize, view.width() / width);
    if (height > 0) worldSize = std::min(worldSize, view.height() / height);
    return MapCamera(center, worldSize).limited(view);
}

MapRegion MapCamera::region(QSizeF view) const {
    const double top = WebMercator::latitudeOf(center_.y() - view.height() / 2 / worldSize_);
    const double bottom = WebMercator::latitudeOf(center_.y() + view.height() / 2 / worldSize_);
    return {WebMercator::latitudeOf(center_.y()), WebMercator::longitudeOf(center_.x()), top - bottom,
            view.width() / worldSize_ * 360};
}

QPointF MapCamera::toView(QPointF projected, QSizeF view) const {
    return (projected - center_) * worldSize_ + QPointF(view.width() / 2, view.height() / 2);
}

QPointF MapCamera::toProjected(QPointF viewPoint, QSizeF view) const {
    return (viewPoint - QPointF(view.width() / 2, view.height() / 2)) / worldSize_ + center_;
}

MapCamera MapCamera::panned(QPointF delta, QSizeF view) const {
    // Dragging right by 100 pixels in a 1000 pixel world lowers the centre's x by 0.1.
    return MapCamera(center_ - delta / worldSize_, worldSize_).limited(view);
}

MapCamera MapCamera::zoomed(double factor, QPointF anchor, QSizeF view) const {
    const QPointF fixed = toProjected(anchor, view);
    // Limited before the correction, since the scale may be clamped and the anchor's shift must be
    // measured at the final scale.
    MapCamera zoomed = MapCamera(center_, worldSize_ * factor).limited(view);
    // Put the anchored point back under the anchor, then limit the pan.
    zoomed.center_ += fixed - zoomed.toProjected(anchor, view);
    return zoomed.limited(view);
}

MapCamera MapCamera::limited(QSizeF view) const {
    // A view without area would give a zero scale or divide by zero, so the camera is kept as it
    // is.
    if (view.width() <= 0 || view.height() <= 0) return *this;
    const double smallest = view.width() * 360 / maxLongitudeSpan;
    const double largest = view.width() * 360 / minLongitudeSpan;
    // A view 800 wide allows world sizes from 800 to 288000.
    const double size = std::clamp(worldSize_, smallest, largest);
    return MapCamera(
        {limitAxis(center_.x(), size, view.width()), limitAxis(center_.y(), size, view.height())}, size);
}

}  // namespace tolvane
