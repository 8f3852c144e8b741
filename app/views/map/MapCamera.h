#pragma once

#include <QPointF>
#include <QSizeF>

namespace tolvane {

// A visible area of the map: its centre and its extent, in degrees.
struct MapRegion {
    double centerLatitude = 0;
    double centerLongitude = 0;
    double latitudeSpan = 0;
    double longitudeSpan = 0;
};

// Web Mercator on the unit square: longitude -180…180 runs left to right over x 0…1, latitude
// ±maxLatitude top to bottom over y 0…1.
namespace WebMercator {
inline constexpr double maxLatitude = 85.05112877980659;
// Latitudes beyond ±maxLatitude land on the square's edge.
QPointF project(double latitude, double longitude);
// Latitude and longitude (x, y of the result are longitude, latitude) of a point of the square.
double latitudeOf(double y);
double longitudeOf(double x);
}  // namespace WebMercator

// Where the map looks: the projected point at the view's centre and the width of the whole world
// in pixels. Every change goes through the limits: the visible longitude span stays between
// minLongitudeSpan and 360 degrees, and the view never shows beyond the world's edge unless the
// world is smaller than the view along that axis, in which case the world sits centred.
class MapCamera {
public:
    static constexpr double minLongitudeSpan = 1.0;
    static constexpr double maxLongitudeSpan = 360.0;

    MapCamera() = default;
    MapCamera(QPointF center, double worldSize) : center_(center), worldSize_(worldSize) {}

    // The closest camera that shows all of the region in a view of this size.
    static MapCamera fitting(const MapRegion& region, QSizeF view);

    QPointF center() const { return center_; }
    double worldSize() const { return worldSize_; }
    MapRegion region(QSizeF view) const;

    // View pixels from the projected unit square and back.
    QPointF toView(QPointF projected, QSizeF view) const;
    QPointF toProjected(QPointF viewPoint, QSizeF view) const;

    // The content moves by `delta` pixels (dragging right moves the map right).
    MapCamera panned(QPointF delta, QSizeF view) const;
    // Zooms by `factor` (above 1 zooms in) keeping the point under `anchor` where it is, as far
    // as the limits allow.
    MapCamera zoomed(double factor, QPointF anchor, QSizeF view) const;
    MapCamera limited(QSizeF view) const;

    friend bool operator==(const MapCamera& a, const MapCamera& b) {
        return a.center_ == b.center_ && a.worldSize_ == b.worldSize_;
    }

private:
    QPointF center_{0.5, 0.5};
    double worldSize_ = 512;
};

}  // namespace tolvane
