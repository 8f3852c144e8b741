// Memory kept after catalog refreshes: the application model refreshes its catalog again and again
// from a loopback HTTPS directory that answers with the real 10,000-station snapshot, through the
// real libcurl transport, and the process's resident memory (VmRSS) is read after each refresh.
// Target: after every refresh the process is within 10 % of where it was before it.
//
// Each refresh's figure is printed to stderr; the counters give the resident memory after the
// first refresh, after the last, and the largest growth of one refresh over the one before.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "AppBench.h"
#include "LoopbackDirectory.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "kit/base/Files.h"
#include "kit/base/Memory.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;
using tolvane::bench::app;
using tolvane::bench::SilentEngine;

namespace {

class IdleTimer : public SingleShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel() override {}
};

// Asks for gzip as the directory's servers send it: the loopback server would otherwise pick
// brotli, which takes it longer to compress ten megabytes than the client waits.
class GzipTransport : public HTTPTransport {
public:
    explicit GzipTransport(std::shared_ptr<HTTPTransport> next) : next_(std::move(next)) {}
    HTTPResponse data(const HTTPRequest& request, std::stop_token stop) override {
        HTTPRequest gzip = request;
        gzip.headers.emplace_back("Accept-Encoding", "gzip");
        return next_->data(gzip, stop);
    }

private:
    std::shared_ptr<HTTPTransport> next_;
};

// The process's resident memory in kB, from /proc.
double residentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// The heap memory in use, in kB: what RSS holds beyond it is freed memory the process keeps.
double heapInUseKB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024;
}

void BM_RefreshResidentMemory(benchmark::State& state) {
    memory::returnFreedPromptly();  // as the program's main does
    app();
    std::string snapshot;
    if (files::readFile(bench::snapshotPath, snapshot)) {
        state.SkipWithError("cannot read the snapshot");
        return;
    }
    testing::LoopbackDirectory directory;
    directory.script([&snapshot](const testing::LoopbackDirectory::Seen& request,
                                 int) -> std::optional<testing::LoopbackDirectory::Answer> {
        if (request.path == "/json/stations/byuuid") return std::nullopt;
        return testing::LoopbackDirectory::Answer{200, snapshot};
    });

    QTemporaryDir dir;
    MemorySettingsStore settings;
    AppModel::Services services;
    services.settings = &settings;
    services.engine = std::make_unique<SilentEngine>();
    services.resolver = directory.resolver();
    services.transport = std::make_shared<GzipTransport>(directory.transport());
    services.makeTimer = [] { return std::make_unique<IdleTimer>(); };
    services.dataFolder = dir.path() + "/data/Tolvane";
    services.cacheFolder = dir.path() + "/cache/Tolvane";
    services.blocklistFile = TOLVANE_RESOURCE_SOURCE_DIR "/blocklist.json";
    services.blocklistURL = "";
    AppModel model(true, false, bench::snapshotPath, std::move(services));
    const double atStart = residentKB();
    std::fprintf(stderr, "before the first refresh: %.0f kB\n", atStart);

    double first = 0;
    double previous = 0;
    double worstGrowth = 0;
    int refreshes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&model, &AppModel::refreshingChanged, &loop, [&] {
            if (!model.refreshing()) loop.quit();
        });
        model.refresh();
        loop.exec();
        if (model.catalog().source != Catalog::Source::directory || model.notice()) {
            std::fprintf(stderr, "notice: %s\n", model.notice() ? model.notice()->c_str() : "none");
            state.SkipWithError("the refresh failed");
            return;
        }
        const double now = residentKB();
        ++refreshes;
        std::fprintf(stderr, "after refresh %d: %.0f kB resident, %.0f kB of heap in use\n", refreshes, now,
                     heapInUseKB());
        if (refreshes == 1)
            first = now;
        else
            worstGrowth = std::max(worstGrowth, (now - previous) / previous);
        previous = now;
    }
    state.counters["rss_start_kB"] = atStart;
    state.counters["rss_first_kB"] = first;
    state.counters["rss_last_kB"] = previous;
    state.counters["worst_growth_pct"] = worstGrowth * 100;
}

}  // namespace

BENCHMARK(BM_RefreshResidentMemory)->Iterations(20)->Unit(benchmark::kMillisecond);
