/*
 * Measures great-circle distances between points in degrees, checks and hashes points, and moves
 * them to and from JSON. Coordinate::distance computes the two cosines and leaves the rest to
 * haversineKilometres. from_json checks that each number is there and is a number but not its
 * range, so isValid remains a separate step.
 */
#include "kit/station/Coordinate.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "kit/base/KitJSON.h"

namespace tolvane {

double haversineKilometres(double latitudeA, double longitudeA, double cosLatitudeA, double latitudeB,
                           double longitudeB, double cosLatitudeB) {
    const double sinHalfLat = std::sin((latitudeA - latitudeB) * degreesToRadians / 2);
    const double sinHalfLon = std::sin((longitudeA - longitudeB) * degreesToRadians / 2);
    double h = sinHalfLat * sinHalfLat + cosLatitudeA * cosLatitudeB * sinHalfLon * sinHalfLon;
    // Rounding can push h a hair outside [0, 1] for (nearly) antipodal points; sqrt(1 - h) would
    // then be NaN. NaN itself passes through.
    h = std::clamp(h, 0.0, 1.0);
    // 12742 km is twice the mean earth radius of 6371 km. For (0, 0) and (0, 180), h is 1,
    // atan2(1, 0) is π/2 and the result is about 20015 km.
    return 12742.0 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double Coordinate::distance(const Coordinate& other) const {
    return haversineKilometres(latitude, longitude, std::cos(latitude * degreesToRadians), other.latitude,
                               other.longitude, std::cos(other.latitude * degreesToRadians));
}

bool Coordinate::isValid() const {
    // Written so that NaN fails every comparison and so is invalid.
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

void to_json(nlohmann::json& j, const Coordinate& c) {
    j = nlohmann::json{{"latitude", c.latitude}, {"longitude", c.longitude}};
}

namespace {
double requiredNumber(const nlohmann::json& j, const char* key) {
    const auto& v = KitJSON::member(j, key);
    if (!v.is_number()) KitJSON::mistyped(key, "a number");
    return v.get<double>();
}
}  // namespace

void from_json(const nlohmann::json& j, Coordinate& c) {
    KitJSON::requireObject(j, "a coordinate");
    // Both numbers are read before c is assigned, so a throw leaves c as it was.
    c = Coordinate(requiredNumber(j, "latitude"), requiredNumber(j, "longitude"));
}

}  // namespace tolvane

size_t std::hash<tolvane::Coordinate>::operator()(const tolvane::Coordinate& c) const {
    const size_t a = std::hash<double>{}(c.latitude);
    const size_t b = std::hash<double>{}(c.longitude);
    // The shifts make the order count, so swapping latitude and longitude normally gives another
    // hash.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}
