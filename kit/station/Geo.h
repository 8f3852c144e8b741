#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "kit/base/Text.h"
#include "kit/station/Coordinate.h"
#include "kit/station/Station.h"

namespace tolvane {

// Country code (as stations hold it, upper case) to the mean position of that country's stations.
using CountryCentroids =
    std::unordered_map<std::string, Coordinate, text::CanonicalHash, text::CanonicalEqual>;

namespace Geo {

// The station's position when it has one that can be placed: both fields present, finite and
// within ±90° and ±180°. A record built by hand can carry NaN or an out-of-range value; such a
// station counts as having no position anywhere (centroids, map cells, distances).
std::optional<Coordinate> position(const Station& station);

// Plain arithmetic means of the positions of each country code's stations, summed in list order.
// Codes without a placed station, and the empty code, get no entry.
CountryCentroids countryCentroids(std::span<const Station> stations);

}  // namespace Geo
}  // namespace tolvane
