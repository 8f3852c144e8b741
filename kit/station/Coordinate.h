#pragma once

#include <functional>

#include <nlohmann/json_fwd.hpp>

namespace tolvane {

// A point on the earth in degrees.
struct Coordinate {
    double latitude = 0;
    double longitude = 0;

    Coordinate() = default;
    Coordinate(double latitude, double longitude) : latitude(latitude), longitude(longitude) {}

    // Great-circle (haversine) distance in kilometres, the same in either direction. NaN when
    // either point has a NaN field.
    double distance(const Coordinate& other) const;

    // True when both fields are finite and within ±90° latitude and ±180° longitude: only such a
    // point can be placed on the map or measured from.
    bool isValid() const;

    friend bool operator==(const Coordinate& a, const Coordinate& b) {
        return a.latitude == b.latitude && a.longitude == b.longitude;
    }
};

// The haversine distance between two points given in degrees, with the cosines of both latitudes
// (in radians) supplied by the caller, who measures many points from one. Coordinate.distance is
// this with the cosines computed.
double haversineKilometres(double latitudeA, double longitudeA, double cosLatitudeA, double latitudeB,
                           double longitudeB, double cosLatitudeB);
inline constexpr double degreesToRadians = 0.017453292519943295;

// JSON form: {"latitude": number, "longitude": number}, both required. Reading throws
// nlohmann::json::exception when a key is missing or not a number.
void to_json(nlohmann::json& j, const Coordinate& c);
void from_json(const nlohmann::json& j, Coordinate& c);

}  // namespace tolvane

template <>
struct std::hash<tolvane::Coordinate> {
    size_t operator()(const tolvane::Coordinate& c) const;
};
