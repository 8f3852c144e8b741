/*
 * Turns the map's state into what it shows. The visible longitude span picks the clustering level,
 * and that level together with a cluster's count decides whether its title may appear. The catalog
 * is narrowed by one station query, and the text helpers return an empty string when there is
 * nothing to say.
 */
#include "app/views/map/MapBrowse.h"

#include <QCoreApplication>
#include <QStringList>

#include "app/views/toolkit/Counts.h"
#include "kit/query/StationQuery.h"

namespace tolvane::MapBrowse {

MapRegion defaultRegion() {
    return {28, 5, 120, 250};
}

MapClusters::Level levelForLongitudeSpan(double longitudeSpan) {
    return longitudeSpan < cityLevelSpan ? MapClusters::Level::city : MapClusters::Level::country;
}

TitleVisibility titleVisibility(MapClusters::Level level, int64_t count) {
    // At the country level 40 stations hide the title and 41 leave it to the map; the city level
    // never hides it here.
    if (level == MapClusters::Level::country && count < countryTitleMinimum) return TitleVisibility::hidden;
    return TitleVisibility::automatic;
}

std::vector<Station> mapStations(std::span<const Station> catalog, const TextSet& excluded,
                                 bool hideExplicit) {
    return StationQuery::run(catalog, StationFilter(), StationSort::popularity, std::nullopt, std::nullopt,
                             excluded, hideExplicit);
}

QString stationDetail(const Station& station) {
    QStringList parts;
    // The braced list holds its own copies of both strings, so they last for the whole loop.
    for (const std::string& part : {station.state, station.detailLine()})
        if (!part.empty()) parts << QString::fromStdString(part);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString unplacedNote(int64_t unplaced) {
    if (unplaced <= 0) return {};
    return countedText(
        "MapBrowseView",
        QT_TRANSLATE_NOOP("MapBrowseView", "%n station has no map location; find it in All Stations."),
        QT_TRANSLATE_NOOP("MapBrowseView", "%n stations have no map location; find them in All Stations."),
        unplaced);
}

}  // namespace tolvane::MapBrowse
