// Building the application model at launch: from a 10,000-station catalog cache with a library of
// 5,000 songs, and from the snapshot alone; the model's destruction is not counted. Target: 60 ms
// each.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "kit/base/SettingsStore.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"

using namespace tolvane;

namespace {

using bench::app;
using bench::SilentEngine;

// The temporary directory is deleted with this object, so it has to outlive the models that use
// its paths. Each instance gets its own directory, which keeps one benchmark's files away from
// another's.
struct Folders {
    QTemporaryDir dir;
    QString data() const { return dir.path() + "/data/Tolvane"; }
    QString cache() const { return dir.path() + "/cache/Tolvane"; }
};

// The services hold only a pointer to the settings, so the caller must keep them alive as long as
// the model.
std::unique_ptr<AppModel> makeModel(const Folders& folders, MemorySettingsStore& settings, bool persist) {
    AppModel::Services services;
    services.settings = &settings;
    services.engine = std::make_unique<SilentEngine>();
    services.dataFolder = folders.data();
    services.cacheFolder = folders.cache();
    return std::make_unique<AppModel>(persist, false, bench::snapshotPath, std::move(services));
}

void BM_ModelFromCacheAndLibrary(benchmark::State& state) {
    app();
    Folders folders;
    const auto& stations = bench::snapshot();
    // A result that tests true means the save failed; the benchmark then stops before anything is
    // timed.
    if (CatalogStore((folders.cache() + "/catalog.json").toStdString(), std::nullopt)
            .save(Catalog(stations, tolvane::now(), Catalog::Source::directory))) {
        state.SkipWithError("cannot write the catalog cache");
        return;
    }
    Library library;
    // Titles are all different while 700 artist names repeat: song 4999 is "Title 4999" by "Artist
    // 99". The modulo on the station index keeps it in range for a shorter snapshot.
    for (int i = 0; i < 5000; ++i) {
        const Station& s = stations[static_cast<size_t>(i) % stations.size()];
        library.history.push_back(
            SongPlay{Uuid::random(), Song("Artist " + std::to_string(i % 700), "Title " + std::to_string(i)),
                     s.id, s.name, tolvane::now()});
    }
    // There is no modulo here: the highest index is 199 × 7 = 1393, so the snapshot needs at least
    // 1,394 stations.
    for (size_t i = 0; i < 200; ++i)
        library.favorites.push_back(Favorite{stations[i * 7], std::nullopt, tolvane::now()});
    for (size_t i = 0; i < 100; ++i) library.recents.push_back(RecentPlay{stations[i * 11], tolvane::now()});
    // The result of this save is not looked at; a library that could not be read back shows in the
    // loop as a history without its 5,000 songs.
    LibraryStore((folders.data() + "/library.json").toStdString()).save(library);
    MemorySettingsStore settings;
    for (auto _ : state) {
        auto model = makeModel(folders, settings, true);
        benchmark::DoNotOptimize(model->catalog().stations.size());
        state.PauseTiming();
        if (model->catalog().stations.size() != stations.size() || model->library().history.size() != 5000)
            state.SkipWithError("the cache or the library was not read");
        // Must happen while the timer is paused; otherwise the model would be destroyed at the end
        // of the loop body, after timing has resumed.
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelFromCacheAndLibrary)->Unit(benchmark::kMillisecond);

void BM_ModelFromSnapshot(benchmark::State& state) {
    app();
    Folders folders;
    MemorySettingsStore settings;
    for (auto _ : state) {
        auto model = makeModel(folders, settings, true);
        benchmark::DoNotOptimize(model->catalog().stations.size());
        state.PauseTiming();
        // The folders start empty, but all iterations share them, so this also notices a catalog
        // that no longer comes from the snapshot because an earlier model left a cache.
        if (model->catalog().source != Catalog::Source::snapshot) state.SkipWithError("not the snapshot");
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelFromSnapshot)->Unit(benchmark::kMillisecond);

// The kit's part of the above: reading the snapshot alone, for comparison.
void BM_SnapshotReadAlone(benchmark::State& state) {
    const CatalogStore store("/nonexistent/catalog.json", bench::snapshotPath);
    for (auto _ : state) {
        auto catalog = store.loadSnapshot();
        benchmark::DoNotOptimize(catalog);
        state.PauseTiming();
        // Frees the stations before timing resumes, so only the reading is measured.
        catalog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SnapshotReadAlone)->Unit(benchmark::kMillisecond);

}  // namespace
