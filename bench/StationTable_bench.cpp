// The station table over the 10,000-station snapshot, drawn offscreen at the main window's default
// size: a reset to all the stations with the first screenful painted (target 30 ms), scrolling one
// page with its paint (8 ms per frame), and a keystroke's recompute with the table's reset (16 ms).
// The counter bytes_per_station is the table's own cache (target 300 bytes).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "app/views/list/StationTable.h"
#include "app/views/list/StationTableModel.h"
#include "app/views/toolkit/Animations.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;

namespace {

// The table of a model over the snapshot, with a few favourites and one station playing.
struct Bench : bench::FilelessModel {
    std::unique_ptr<StationTable> table;
    QImage frame;

    Bench() : FilelessModel(bench::snapshot(), App::widgets) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        Animations::setEnabled(false);
        const std::vector<Station>& stations = bench::snapshot();
        model->editLibrary([&](Library& library) {
            for (size_t i = 0; i < 200; ++i)
                library.addFavorite(stations[i * 7], std::nullopt, tolvane::now());
        });
        model->rebuildIndex();
        // Every station, the working ones and the others.
        model->editFilter([](StationFilter& f) { f.workingOnly = false; });
        table = std::make_unique<StationTable>(*model, nullptr);
        table->resize(1050, 700);
        table->show();
        frame = QImage(table->size() * table->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(table->devicePixelRatioF());
        paint();
    }

    void paint() {
        QPainter painter(&frame);
        table->render(&painter);
    }
};

void BM_ResetAndFirstPaint(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        emit bench.model->resultsChanged();
        bench.paint();
    }
    const auto rows = static_cast<double>(bench.table->rows().rowCount());
    state.counters["rows"] = rows;
    state.counters["bytes_per_station"] = static_cast<double>(bench.table->rows().cacheBytes()) / rows;
}
BENCHMARK(BM_ResetAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State& state) {
    Bench bench;
    QScrollBar* bar = bench.table->verticalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        bench.paint();
    }
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond);

// One keystroke: the text changes between a letter and two ("r"/"ra": most of the list) or
// between "jaz" and "jazz" (a few hundred rows); each change recomputes and resets the table.
void BM_KeystrokeRecomputeAndReset(benchmark::State& state) {
    Bench bench;
    const bool wide = state.range(0) == 0;
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        bench.model->editFilter(
            [&](StationFilter& f) { f.text = wide ? (longer ? "ra" : "r") : (longer ? "jazz" : "jaz"); });
        benchmark::DoNotOptimize(bench.table->rows().rowCount());
    }
    state.counters["rows"] = static_cast<double>(bench.table->rows().rowCount());
}
BENCHMARK(BM_KeystrokeRecomputeAndReset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same keystroke with the frame that shows it.
void BM_KeystrokeFrame(benchmark::State& state) {
    Bench bench;
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        bench.model->editFilter([&](StationFilter& f) { f.text = longer ? "ra" : "r"; });
        bench.paint();
    }
}
BENCHMARK(BM_KeystrokeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
