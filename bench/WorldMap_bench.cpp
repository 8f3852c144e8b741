#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>

#include "StationFixture.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/WorldMapWidget.h"
#include "app/views/map/WorldOutlines.h"
#include "kit/query/MapClusters.h"

using namespace tolvane;

namespace {

const QString resource = QStringLiteral(TOLVANE_RESOURCE_SOURCE_DIR "/world-map.bin");
// The map's share of the main window at its default size.
const QSize mapSize(1060, 760);

QApplication& app() {
    static int argc = 1;
    static char name[] = "WorldMap_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

void loadResource(benchmark::State& state) {
    for (auto _ : state) {
        auto outlines = WorldOutlines::load(resource);
        if (!outlines) state.SkipWithError("cannot read the map resource");
        benchmark::DoNotOptimize(outlines.get());
    }
}

// Reading the file and building the paths the first view draws.
void loadResourceAndFirstPaths(benchmark::State& state) {
    const double worldSize = mapSize.width() * 360 / MapBrowse::defaultRegion().longitudeSpan;
    for (auto _ : state) {
        auto outlines = WorldOutlines::load(resource);
        if (!outlines) state.SkipWithError("cannot read the map resource");
        benchmark::DoNotOptimize(&outlines->paths(WorldOutlines::bandOf(worldSize)));
    }
}

void sendDrag(QWidget& map, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, map.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &event);
}

// One frame of a drag: the camera moves a few pixels and the whole map with its pins is drawn.
void panFrames(benchmark::State& state, MapClusters::Level level, MapRegion region) {
    app();
    WorldMapWidget map;
    map.resize(mapSize);
    map.setRegion(region);
    map.setClusters(MapClusters::clusters(bench::snapshot(), level), level);
    QImage frame(mapSize, QImage::Format_ARGB32_Premultiplied);
    map.render(&frame);  // builds the band's paths

    const QPointF middle(mapSize.width() / 2.0, mapSize.height() / 2.0);
    QPointF at = middle;
    sendDrag(map, QEvent::MouseButtonPress, at);
    int frameNumber = 0;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Back and forth, 8 pixels a frame, 480 pixels each way.
        const double step = (frameNumber++ / 60) % 2 == 0 ? 8 : -8;
        at += QPointF(step, step / 2);
        sendDrag(map, QEvent::MouseMove, at);
        map.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        slowest = std::max(
            slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    sendDrag(map, QEvent::MouseButtonRelease, at);
    // Most frames copy the map drawn around the view; a frame that leaves it draws it anew.
    state.counters["slowestFrameMs"] = slowest;
    state.counters["pins"] = static_cast<double>(map.clusters().size());
    state.counters["lonSpan"] = map.region().longitudeSpan;
}

// The first frame after a zoom settled at a new scale: the whole map is drawn anew.
void settledZoomFrames(benchmark::State& state, MapClusters::Level level, MapRegion region) {
    app();
    WorldMapWidget map;
    map.resize(mapSize);
    map.setClusters(MapClusters::clusters(bench::snapshot(), level), level);
    QImage frame(mapSize, QImage::Format_ARGB32_Premultiplied);
    bool wider = false;
    for (auto _ : state) {
        MapRegion r = region;
        if ((wider = !wider)) r.longitudeSpan *= 1.1;
        map.setRegion(r);
        map.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// What the map browser does on a rebuild event: the station query over the catalog, the clusters of
// the level and the count of the stations no cluster holds.
void rebuild(benchmark::State& state, MapClusters::Level level) {
    const std::vector<Station>& catalog = bench::snapshot();
    for (auto _ : state) {
        const std::vector<Station> stations = MapBrowse::mapStations(catalog, {}, true);
        auto clusters = MapClusters::clusters(stations, level);
        benchmark::DoNotOptimize(clusters.data());
        benchmark::DoNotOptimize(MapClusters::unplacedCount(stations, level));
    }
    state.counters["pins"] = static_cast<double>(MapClusters::clusters(bench::snapshot(), level).size());
}

// The corner note again after a library change.
void note(benchmark::State& state) {
    const std::vector<Station>& catalog = bench::snapshot();
    for (auto _ : state) {
        const std::vector<Station> stations = MapBrowse::mapStations(catalog, {}, true);
        benchmark::DoNotOptimize(
            MapBrowse::unplacedNote(MapClusters::unplacedCount(stations, MapClusters::Level::city)));
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("WorldMap/LoadResource", loadResource)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/LoadResourceAndFirstPaths", loadResourceAndFirstPaths)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/PanFrame/country/world", panFrames, MapClusters::Level::country,
                                 MapBrowse::defaultRegion())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/PanFrame/city/europe", panFrames, MapClusters::Level::city,
                                 MapRegion{50.5, 9, 6, 16})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/PanFrame/city/whole-world", panFrames, MapClusters::Level::city,
                                 MapBrowse::defaultRegion())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/SettledZoomFrame/country/world", settledZoomFrames,
                                 MapClusters::Level::country, MapRegion{28, 5, 0, 300})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/SettledZoomFrame/city/europe", settledZoomFrames,
                                 MapClusters::Level::city, MapRegion{50.5, 9, 6, 16})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapBrowse/Rebuild/country", rebuild, MapClusters::Level::country)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapBrowse/Rebuild/city", rebuild, MapClusters::Level::city)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapBrowse/Note/city", note)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
