// The favourite and folder actions over every station of the 10,000-station snapshot, as Ctrl+A
// followed by a command or a drag gives them, with the menu bar following the library as in the
// main window: toggling the selection into the favourites and out again, adding to a folder, and
// moving into a folder (a drop on a sidebar row). Target: 100 ms each.

#include <benchmark/benchmark.h>

#include <QMenuBar>

#include <string>
#include <vector>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "app/views/shell/AppCommands.h"

using namespace tolvane;

namespace {

struct Bench : bench::FilelessModel {
    QMenuBar bar;
    Uuid folder;
    std::vector<std::string> ids;  // each station once, in the catalog's order

    Bench() : FilelessModel(bench::snapshot(), App::widgets) {
        model->rebuildIndex();
        new AppCommands(*model, bar, {});
        folder = model->createFolder("All", {});
        AppModel::StationIDs seen;
        for (const Station& s : model->catalog().stations)
            if (seen.insert(s.id).second) ids.push_back(s.id);
        model->setSelection(AppModel::StationIDs(ids.begin(), ids.end()));
    }
    void clearFavorites() {
        model->editLibrary([](Library& library) { library.favorites.clear(); });
    }
};

bool made(benchmark::State& state, const Bench& bench, size_t favorites) {
    if (bench.model->library().favorites.size() == favorites) return true;
    state.SkipWithError(("favourites: " + std::to_string(bench.model->library().favorites.size()) + " of " +
                         std::to_string(favorites))
                            .c_str());
    return false;
}

void BM_ToggleSelectionIntoFavorites(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        bench.model->toggleFavorite();
        state.PauseTiming();
        if (!made(state, bench, bench.ids.size())) break;
        bench.clearFavorites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleSelectionIntoFavorites)->Unit(benchmark::kMillisecond);

void BM_ToggleSelectionOutOfFavorites(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.model->addToFavorites(bench.model->catalog().stations, std::nullopt);
        state.ResumeTiming();
        bench.model->toggleFavorite();
        state.PauseTiming();
        if (!made(state, bench, 0)) break;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleSelectionOutOfFavorites)->Unit(benchmark::kMillisecond);

void BM_AddSelectionToFolder(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        bench.model->addToFavorites(bench.model->selectedStations(), bench.folder);
        state.PauseTiming();
        if (!made(state, bench, bench.ids.size())) break;
        bench.clearFavorites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddSelectionToFolder)->Unit(benchmark::kMillisecond);

void BM_DropSelectionOnFolder(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        bench.model->moveToFolder(bench.ids, bench.folder);
        state.PauseTiming();
        if (!made(state, bench, bench.ids.size())) break;
        bench.clearFavorites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropSelectionOnFolder)->Unit(benchmark::kMillisecond);

}  // namespace
