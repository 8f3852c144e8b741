// One keystroke in the filter bar's search field over the 10,000-station snapshot: the model's
// write and recompute plus the bar's and the chip row's own reading of the new filter. Compare
// with AppModelLists_bench's BM_RecomputeText, the model's share alone.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/AppModel.h"
#include "app/views/filter/FilterBar.h"
#include "kit/base/SettingsStore.h"

using namespace tolvane;

namespace {

void press(QWidget* target, int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

// The text goes from "jaz" to "jazz" and back, one key each time, with a country chosen so the
// chip row shows a criterion, the divider and the suggestions.
void BM_KeystrokeInSearchField(benchmark::State& state) {
    bench::FilelessModel rig(bench::snapshot(), bench::FilelessModel::App::widgets);
    AppModel& model = *rig.model;
    model.rebuildIndex();
    StationFilter f;
    f.text = "jaz";
    f.countries = {"DE"};
    model.setFilter(f);
    FilterBar bar(model);
    bar.resize(1050, bar.sizeHint().height());
    bar.show();
    QCoreApplication::processEvents();
    auto* field = bar.findChild<QLineEdit*>(QStringLiteral("searchField"));
    field->setFocus();
    field->end(false);
    bool full = false;
    for (auto _ : state) {
        full = !full;
        if (full)
            press(field, Qt::Key_Z, QStringLiteral("z"));
        else
            press(field, Qt::Key_Backspace, QString());
        benchmark::DoNotOptimize(model.results().size());
    }
    if (model.filter().text != (full ? "jazz" : "jaz"))
        state.SkipWithError("the keys did not reach the field");
    state.counters["results"] = static_cast<double>(model.results().size());
}
BENCHMARK(BM_KeystrokeInSearchField)->Unit(benchmark::kMillisecond);

}  // namespace
