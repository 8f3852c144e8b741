// A catalog refresh of the application model with the real 10,000-station answer from an
// in-process directory: the main thread's share (applying the result, saving catalog.json,
// rebuilding the index) is timed as its CPU time, while decoding runs on the client's worker.
// Target: 150 ms of main-thread time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <ctime>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "kit/base/Files.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;
using tolvane::bench::app;
using tolvane::bench::SilentEngine;

namespace {

// The library's save would fire in a later round; it is not part of a refresh.
class IdleTimer : public SingleShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel() override {}
};

// The top list is the snapshot as the directory sends it; look-ups find nothing.
class InProcessDirectory : public HTTPTransport {
public:
    InProcessDirectory() {
        if (files::readFile(bench::snapshotPath, top_)) throw std::runtime_error("cannot read the snapshot");
    }
    HTTPResponse data(const HTTPRequest& request, std::stop_token) override {
        if (request.url.find("/json/stations/byuuid") != std::string::npos) return {200, "[]"};
        return {200, top_};
    }

private:
    std::string top_;
};

class OneServer : public ServerResolver {
public:
    std::vector<std::string> resolve() override { return {"a.example.org"}; }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RefreshMainThread(benchmark::State& state) {
    app();
    QTemporaryDir dir;
    MemorySettingsStore settings;
    AppModel::Services services;
    services.settings = &settings;
    services.engine = std::make_unique<SilentEngine>();
    services.resolver = std::make_shared<OneServer>();
    services.transport = std::make_shared<InProcessDirectory>();
    services.makeTimer = [] { return std::make_unique<IdleTimer>(); };
    services.dataFolder = dir.path() + "/data/Tolvane";
    services.cacheFolder = dir.path() + "/cache/Tolvane";
    services.blocklistFile = TOLVANE_RESOURCE_SOURCE_DIR "/blocklist.json";
    services.blocklistURL = "";
    AppModel model(true, false, bench::snapshotPath, std::move(services));
    // A library of 200 favourites and 100 recent plays, ten of them gone from the directory.
    const auto& stations = bench::snapshot();
    model.editLibrary([&](Library& library) {
        for (size_t i = 0; i < 200; ++i) library.addFavorite(stations[i * 37], std::nullopt, tolvane::now());
        for (size_t i = 0; i < 100; ++i) library.recordRecent(stations[i * 53], tolvane::now());
        for (int i = 0; i < 10; ++i) {
            Station gone = stations[static_cast<size_t>(i)];
            gone.id = "gone-" + std::to_string(i);
            library.addFavorite(gone, std::nullopt, tolvane::now());
        }
    });

    double wall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&model, &AppModel::refreshingChanged, &loop, [&] {
            if (!model.refreshing()) loop.quit();
        });
        const auto started = std::chrono::steady_clock::now();
        const double cpu = threadSeconds();
        model.refresh();
        loop.exec();
        state.SetIterationTime(threadSeconds() - cpu);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (model.catalog().source != Catalog::Source::directory || model.notice())
            state.SkipWithError("the refresh failed");
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1e3 / static_cast<double>(state.iterations()));
    state.counters["stations"] = static_cast<double>(model.catalog().stations.size());
}
BENCHMARK(BM_RefreshMainThread)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
