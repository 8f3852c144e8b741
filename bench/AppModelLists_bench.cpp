// The model's derived lists over the 10,000-station snapshot and the 55,170-station dump:
// rebuilding the index (target 30 ms on the snapshot), one recompute for the search text "jazz"
// and a change of section (targets 2 ms on the snapshot, 10 ms on the dump).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;

namespace {

using bench::app;
using bench::SilentEngine;

// A model without files over one of the two station lists, with a few favourites and recents.
struct Bench : bench::FilelessModel {
    explicit Bench(const std::vector<Station>& stations) : FilelessModel(stations) {
        model->editLibrary([&](Library& library) {
            for (size_t i = 0; i < 200; ++i)
                library.addFavorite(stations[i * 7], std::nullopt, tolvane::now());
            for (size_t i = 0; i < 100; ++i) library.recordRecent(stations[i * 11], tolvane::now());
            for (size_t i = 0; i < 50; ++i) library.hide(stations[i * 13].id);
        });
        model->rebuildIndex();
    }
};

const std::vector<Station>& stationsFor(const benchmark::State& state) {
    return state.range(0) == 0 ? bench::snapshot() : bench::dump();
}

bool skipWithoutDump(benchmark::State& state) {
    if (state.range(0) == 1 && !bench::dumpAvailable()) {
        state.SkipWithError("the dump is not in bench/data");
        return true;
    }
    return false;
}

void BM_RebuildIndex(benchmark::State& state) {
    if (skipWithoutDump(state)) return;
    Bench bench(stationsFor(state));
    for (auto _ : state) {
        // A new catalog each time, as after a refresh, so the prepared index is built again.
        state.PauseTiming();
        bench.model->setCatalog(Catalog(stationsFor(state), tolvane::now(), Catalog::Source::directory));
        state.ResumeTiming();
        bench.model->rebuildIndex();
        benchmark::DoNotOptimize(bench.model->results().size());
    }
    state.counters["results"] = static_cast<double>(bench.model->results().size());
}
BENCHMARK(BM_RebuildIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke: the text changes between "jaz" and "jazz" (each change recomputes once).
void BM_RecomputeText(benchmark::State& state) {
    if (skipWithoutDump(state)) return;
    Bench bench(stationsFor(state));
    bool full = false;
    for (auto _ : state) {
        full = !full;
        bench.model->editFilter([&](StationFilter& f) { f.text = full ? "jazz" : "jaz"; });
        benchmark::DoNotOptimize(bench.model->results().size());
    }
    state.counters["results"] = static_cast<double>(bench.model->results().size());
}
BENCHMARK(BM_RecomputeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// recompute alone for the text "jazz", nothing changed since the last one.
void BM_RecomputeJazz(benchmark::State& state) {
    if (skipWithoutDump(state)) return;
    Bench bench(stationsFor(state));
    bench.model->editFilter([](StationFilter& f) { f.text = "jazz"; });
    for (auto _ : state) {
        bench.model->recompute();
        benchmark::DoNotOptimize(bench.model->results().size());
    }
}
BENCHMARK(BM_RecomputeJazz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One section change as the sidebar makes it (filter, sort and section with their recomputes),
// averaged over All Stations, Popular Now, a mood board, Favorites and Hidden Stations.
void BM_SelectSection(benchmark::State& state) {
    if (skipWithoutDump(state)) return;
    Bench bench(stationsFor(state));
    const std::vector<Section> sections{Section::browse(), Section::popular(),
                                        Section::moodBoard("latenight"), Section::favorites(),
                                        Section::hidden()};
    size_t next = 0;
    for (auto _ : state) {
        bench.model->selectSection(sections[next]);
        next = (next + 1) % sections.size();
        benchmark::DoNotOptimize(bench.model->results().size());
    }
}
BENCHMARK(BM_SelectSection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
