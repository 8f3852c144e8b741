#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/views/map/MapCamera.h"
#include "kit/query/MapClusters.h"
#include "kit/query/StationFilter.h"
#include "kit/station/Station.h"

class QFrame;
class QLabel;

namespace tolvane {

class AppModel;
class ClusterList;
class LogoCache;
class WorldMapWidget;

// The Map section's screen: the catalog's stations as cluster pins on the world map, one pin per
// country over a large area and one per small grid cell once zoomed in; a picked pin's stations
// listed beside the map; a corner note for the stations the map cannot place.
class MapBrowseView : public QWidget {
    Q_OBJECT

public:
    // Without a position the map starts at the default region. `logos` may be none: the station
    // rows then show monograms.
    explicit MapBrowseView(AppModel& model, LogoCache* logos = nullptr,
                           std::optional<MapRegion> position = std::nullopt, QWidget* parent = nullptr);
    ~MapBrowseView() override;

    MapClusters::Level level() const { return level_; }
    const std::optional<StationCluster>& picked() const { return picked_; }
    WorldMapWidget& map() { return *map_; }
    // The open list of the picked cluster, if any.
    ClusterList* clusterList() const { return list_; }
    // The corner note's text; empty while it is not shown.
    QString noteText() const;
    // How many times the clusters were built (for tests: rebuilds happen only on their events).
    int64_t reclusterCount() const { return reclusterCount_; }
    bool otherLevelPrepared() const { return prepared_.has_value(); }

    // As a new screen would be: the default region at the country level with the pins of the
    // catalog as it is now, nothing picked.
    void startAfresh();

    // Picks a cluster as a click on its pin does, and closes the list as its close button does.
    void pick(const StationCluster& cluster);
    void closeList();

signals:
    // A right click on a station of the list: that station's menu.
    void stationMenuRequested(const QStringList& ids, const QPoint& globalPos);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Notes the excluded ids it used.
    std::vector<Station> mapStations();
    void recluster();
    // The clusters of the level not shown are built on a worker from the same stations, so that
    // a zoom crossing the level's threshold swaps them in instead of building them in its frame.
    void prepareOtherLevel(std::vector<Station> stations);
    bool takePrepared(MapClusters::Level level);
    void cameraChangeEnded(const MapRegion& region);
    void updateNote();
    void placeNote();
    // The one place the list's station menu opens from.
    void openStationMenu(const QStringList& ids, const QPoint& globalPos);

    AppModel& model_;
    QPointer<LogoCache> logos_;
    MapClusters::Level level_ = MapClusters::Level::country;
    std::optional<StationCluster> picked_;
    int64_t reclusterCount_ = 0;
    TextSet excluded_;      // the hidden and removed stations the note was counted without
    TextSet pinsExcluded_;  // and those the pins were built without
    struct Prepared {
        MapClusters::Level level;
        std::vector<StationCluster> clusters;
        int64_t unplaced = 0;
    };
    std::optional<Prepared> prepared_;  // the other level's, from the stations the pins were built of
    uint64_t pinsGeneration_ = 0;
    int64_t pinsUnplaced_ = 0;  // the stations the pins shown could not place

    QWidget* mapArea_;
    WorldMapWidget* map_;
    QLabel* note_;
    QFrame* divider_;
    ClusterList* list_ = nullptr;
};

}  // namespace tolvane
