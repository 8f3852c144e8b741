// The command palette on the 10,000-station snapshot: the items for one keystroke ("a", which
// matches nearly every station, and "jazz"; target 5 ms each) and opening the palette over the
// window with its first list drawn, then typing one letter (target 15 ms each).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "app/views/palette/CommandPalette.h"
#include "app/views/palette/PaletteOverlay.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;

namespace {

// A model without files over the snapshot, with 200 favourites, 50 hidden stations and two folders.
struct Bench : bench::FilelessModel {
    Bench() : FilelessModel(bench::snapshot(), App::widgets) {
        const std::vector<Station>& stations = bench::snapshot();
        model->editLibrary([&](Library& library) {
            for (size_t i = 0; i < 200; ++i)
                library.addFavorite(stations[i * 7], std::nullopt, tolvane::now());
            for (size_t i = 0; i < 50; ++i) library.hide(stations[i * 13].id);
            library.createFolder("Jazz Evenings");
            library.createFolder("Morning");
        });
        model->rebuildIndex();
        // The index is prepared once per catalog, as in the program; keystrokes only query it.
        benchmark::DoNotOptimize(CommandPalette::items(*model, QStringLiteral("x")).size());
    }
};

void BM_PaletteItems(benchmark::State& state) {
    Bench bench;
    const QString query = state.range(0) == 0 ? QStringLiteral("a") : QStringLiteral("jazz");
    size_t count = 0;
    for (auto _ : state) {
        const QVector<PaletteItem> items = CommandPalette::items(*bench.model, query);
        count = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.SetLabel(query.toStdString());
    state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(BM_PaletteItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The window stand-in the palette opens over, drawn offscreen at the default window size.
struct Host {
    QWidget window;
    PaletteOverlay* overlay;
    explicit Host(AppModel& model) {
        window.resize(1280, 820);
        overlay = new PaletteOverlay(model, window);
        window.show();
        QApplication::processEvents();
    }
};

void BM_PaletteOpen(benchmark::State& state) {
    Bench bench;
    Host host(*bench.model);
    for (auto _ : state) {
        bench.model->setShowPalette(true);
        host.window.repaint();
        state.PauseTiming();
        bench.model->setShowPalette(false);
        QApplication::processEvents();  // the closed palette goes
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaletteOpen)->Unit(benchmark::kMillisecond);

// One letter typed into the open palette: the list rebuilt and drawn again.
void BM_PaletteTypeLetter(benchmark::State& state) {
    Bench bench;
    Host host(*bench.model);
    bench.model->setShowPalette(true);
    auto* field = host.overlay->commandPalette()->findChild<QLineEdit*>("paletteField");
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        field->setText(typed ? QStringLiteral("j") : QString());
        host.window.repaint();
    }
}
BENCHMARK(BM_PaletteTypeLetter)->Unit(benchmark::kMillisecond);

}  // namespace
