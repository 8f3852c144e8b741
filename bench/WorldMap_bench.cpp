#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

#include "AppBench.h"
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

// The shared application object outlives every static the bench's widgets touch.
QApplication& app() {
    return bench::widgetsApp();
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

// Lets the pictures drawn off the UI thread arrive until the map is sharp; the milliseconds it took.
double untilSharp(WorldMapWidget& map, QImage& frame) {
    const auto start = std::chrono::steady_clock::now();
    while (!map.drawnInFull() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        map.render(&frame);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
    map.render(&frame);
    untilSharp(map, frame);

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
        // What an event loop turn does: a picture drawn ahead of need may have arrived.
        QCoreApplication::processEvents();
        map.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        slowest = std::max(
            slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    sendDrag(map, QEvent::MouseButtonRelease, at);
    // Every frame copies the map drawn around the view; the map further on is drawn off the UI thread.
    state.counters["slowestFrameMs"] = slowest;
    state.counters["pins"] = static_cast<double>(map.clusters().size());
    state.counters["lonSpan"] = map.region().longitudeSpan;
    // No picture still being drawn outlives the case.
    QThreadPool::globalInstance()->waitForDone();
}

// The first frame after a zoom settled at a new scale: the picture of the scale before stands in,
// scaled, while the new one is drawn off the UI thread.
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
        QCoreApplication::processEvents();
        map.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    QThreadPool::globalInstance()->waitForDone();
}

// The first frame a new map widget draws once a zoom settled at a scale nothing drew before: run
// for one iteration, so nothing an earlier frame built is reused.
void firstFrame(benchmark::State& state, MapClusters::Level level, MapRegion region) {
    app();
    {
        // The program's window has drawn text in its regular and bold faces before the map opens.
        QImage text(200, 50, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&text);
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
            QFont font;
            font.setWeight(weight);
            painter.setFont(font);
            painter.drawText(QPointF(10, 30), QStringLiteral("Map 123"));
        }
    }
    for (auto _ : state) {
        WorldMapWidget map;
        map.resize(mapSize);
        map.setClusters(MapClusters::clusters(bench::snapshot(), level), level);
        map.setRegion(region);
        QImage frame(mapSize, QImage::Format_ARGB32_Premultiplied);
        // What the program draws into, the window's backing store, is in use before the map's first
        // frame: its memory is not the frame's to fault in.
        frame.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        map.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Off the UI thread: how long until the outlines of the new scale are drawn.
        state.counters["sharpAfterMs"] = untilSharp(map, frame);
    }
    QThreadPool::globalInstance()->waitForDone();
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
    // Before any other case builds the outlines of these scales.
    benchmark::RegisterBenchmark("WorldMap/FirstFrame/country/world", firstFrame, MapClusters::Level::country,
                                 MapRegion{28, 5, 0, 300})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WorldMap/FirstFrame/city/europe", firstFrame, MapClusters::Level::city,
                                 MapRegion{50.5, 9, 6, 16})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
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
