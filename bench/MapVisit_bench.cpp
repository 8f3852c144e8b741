#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <memory>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/WindowRegistry.h"
#include "app/views/map/MapBrowseView.h"
#include "app/views/map/WorldMapWidget.h"
#include "app/views/shell/MainWindow.h"

using namespace tolvane;

namespace {

// Notes when the widget it watches has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// The main window at its default size over the 10,000-station snapshot, on the station list.
struct Window {
    bench::FilelessModel rig{bench::snapshot(), bench::FilelessModel::App::widgets};
    WindowRegistry windows;
    std::unique_ptr<MainWindow> window;

    Window() {
        rig.model->rebuildIndex();
        window = std::make_unique<MainWindow>(*rig.model, windows);
        window->resize(1280, 820);
        window->show();
        settle();
    }
    ~Window() {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    WorldMapWidget* map() const {
        auto* view = window->findChild<MapBrowseView*>();
        return view ? &view->map() : nullptr;
    }

    // From the section's selection to the map's first painted frame, in seconds.
    double visit() {
        PaintWatch watch;
        const auto start = std::chrono::steady_clock::now();
        rig.model->selectSection(Section::map());
        WorldMapWidget* shown = map();
        if (!shown) return -1;
        shown->installEventFilter(&watch);
        while (!watch.painted && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        shown->removeEventFilter(&watch);
        return watch.painted ? std::chrono::duration<double>(end - start).count() : -1;
    }

    void leave() {
        rig.model->selectSection(Section::browse());
        settle();
    }
};

// The first visit of a window's life builds the map's screen; the first of the process also reads
// the map's outlines.
void firstVisit(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window w;
        state.ResumeTiming();
        const double seconds = w.visit();
        if (seconds < 0) state.SkipWithError("the map never painted");
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds * 1000);
        state.PauseTiming();
        Window::settle();
        state.ResumeTiming();
    }
    state.counters["slowestMs"] = slowest;
}

// A later visit finds the screen built and starts it afresh.
void laterVisit(benchmark::State& state) {
    Window w;
    w.visit();
    Window::settle();
    QThreadPool::globalInstance()->waitForDone();
    w.leave();
    double slowest = 0;
    for (auto _ : state) {
        const double seconds = w.visit();
        if (seconds < 0) state.SkipWithError("the map never painted");
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds * 1000);
        state.PauseTiming();
        Window::settle();
        w.leave();
        state.ResumeTiming();
    }
    state.counters["slowestMs"] = slowest;
}

// A zoom that ends across the level's threshold, from its end to the next painted frame with the
// other level's pins: in and out again in turn.
void levelCrossing(benchmark::State& state) {
    Window w;
    w.visit();
    auto* view = w.window->findChild<MapBrowseView*>();
    WorldMapWidget* map = w.map();
    double slowest = 0;
    int64_t crossing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window::settle();
        while (!view->otherLevelPrepared()) QCoreApplication::processEvents();
        // The zoom's frames have drawn the new scale with the level before, as the camera moved.
        map->setRegion(MapRegion{50.5, 9, 6, crossing++ % 2 == 0 ? 16.0 : 60.0});
        map->repaint();
        Window::settle();
        PaintWatch watch;
        map->installEventFilter(&watch);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        emit map->cameraChangeEnded(map->region());
        map->update();
        while (!watch.painted && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            QCoreApplication::processEvents();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        map->removeEventFilter(&watch);
        if (!watch.painted) state.SkipWithError("the map never painted");
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds * 1000);
    }
    state.counters["slowestMs"] = slowest;
}

const bool registered = [] {
    benchmark::RegisterBenchmark("MapVisit/First", firstVisit)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapVisit/Later", laterVisit)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MapVisit/LevelCrossing", levelCrossing)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
