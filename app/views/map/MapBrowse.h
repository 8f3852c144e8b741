#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "app/views/map/MapCamera.h"
#include "kit/query/MapClusters.h"
#include "kit/query/StationFilter.h"
#include "kit/station/Station.h"

namespace tolvane {

// The map browser's rules that need no model.
namespace MapBrowse {

// Centred on latitude 28, longitude 5, 120 degrees of latitude by 250 of longitude.
MapRegion defaultRegion();

// The city level strictly below a visible longitude span of 18 degrees.
inline constexpr double cityLevelSpan = 18;
MapClusters::Level levelForLongitudeSpan(double longitudeSpan);

// Whether a pin's title may show (the map still leaves out titles that would collide).
enum class TitleVisibility { automatic, hidden };
// At the country level only clusters of 41 stations and more show a title.
inline constexpr int64_t countryTitleMinimum = 41;
TitleVisibility titleVisibility(MapClusters::Level level, int64_t count);

// The stations the map places: the working stations of `catalog` not in `excluded` (hidden and
// removed ones), without explicit ones when `hideExplicit`, most popular first.
std::vector<Station> mapStations(std::span<const Station> catalog, const TextSet& excluded,
                                 bool hideExplicit);

// The second line of a station in a cluster's list: its state and its detail line, the empty ones
// left out, joined by " · ".
QString stationDetail(const Station& station);

// The corner note for map stations that no cluster holds; empty when there are none.
QString unplacedNote(int64_t unplaced);

}  // namespace MapBrowse
}  // namespace tolvane
