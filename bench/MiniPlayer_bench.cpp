// One keystroke in the tray's mini player over the 10,000-station snapshot: the sections for the
// new text, which run one query of the catalog's prepared index and keep 12 stations. It has to
// leave room in a frame (16 ms) for drawing the rows.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "app/views/nowplaying/MiniPlayerView.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;

namespace {

void BM_MiniPlayerKeystroke(benchmark::State& state) {
    bench::FilelessModel rig(bench::snapshot());
    AppModel& model = *rig.model;
    model.rebuildIndex();
    bool full = false;
    std::size_t shown = 0;
    for (auto _ : state) {
        full = !full;
        const auto sections =
            MiniPlayerView::sections(model, full ? QStringLiteral("jazz") : QStringLiteral("jaz"));
        shown = sections.empty() ? 0 : sections.front().stations.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_MiniPlayerKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
