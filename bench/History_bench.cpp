// The song-history screen's list over a full history of 5,000 songs: the work of one keystroke in
// its search field (filter and day groups, target 5 ms), with and without the item model's reset,
// and the work done once per change of the history (folded texts and days).
//
// The songs are made of real directory text: artists and titles cut from the names of the
// snapshot's stations (accents, other scripts, emoji and all), a tenth of them without an artist
// like station jingles, one every three and a half minutes over twelve days.

#include <benchmark/benchmark.h>

#include <QTimeZone>

#include <sstream>

#include "AppBench.h"
#include "StationFixture.h"
#include "app/views/history/HistoryList.h"

using namespace tolvane;

namespace {

std::string words(const std::string& name, size_t count) {
    std::istringstream in(name);
    std::string word, out;
    for (size_t i = 0; i < count && in >> word; ++i) out += (out.empty() ? "" : " ") + word;
    return out.empty() ? name : out;
}

const std::vector<SongPlay>& history() {
    static const std::vector<SongPlay> plays = [] {
        const std::vector<Station>& stations = bench::snapshot();
        std::vector<SongPlay> out;
        const Date start = std::chrono::floor<std::chrono::seconds>(now());
        for (size_t i = 0; out.size() < Library::maxHistory; ++i) {
            const Station& station = stations[(i * 31) % stations.size()];
            std::optional<std::string> artist;
            if (i % 10 != 0) artist = words(stations[(i * 7) % stations.size()].name, 2);
            const std::string title = words(stations[(i * 13 + 5) % stations.size()].name, 4);
            out.push_back(SongPlay{Uuid::random(), Song(artist, title), station.id, station.name,
                                   start - std::chrono::seconds(210 * i)});
        }
        return out;
    }();
    return plays;
}

struct Prepared {
    std::vector<std::string> haystacks;
    std::vector<QDate> days;
    Prepared() {
        for (const SongPlay& play : history()) haystacks.push_back(HistoryList::haystack(play));
        days = HistoryList::days(history(), QTimeZone::systemTimeZone());
    }
};

const Prepared& prepared() {
    static const Prepared p;
    return p;
}

// A common word, a rare one and two words.
const char* const queries[] = {"radio", "jazz", "fm rock"};

void BM_HistoryFilterAndGroup(benchmark::State& state) {
    const Prepared& p = prepared();
    const std::string query = queries[state.range(0)];
    size_t kept = 0;
    for (auto _ : state) {
        const auto plays = HistoryList::filterPlays(p.haystacks, query);
        const auto groups = HistoryList::dayGroups(p.days, plays);
        kept = plays.size();
        benchmark::DoNotOptimize(groups);
    }
    state.SetLabel(query);
    state.counters["kept"] = double(kept);
}

// The same keystroke through the item model, reset included.
void BM_HistoryListQuery(benchmark::State& state) {
    bench::app();
    HistoryList list;
    list.setHistory(history());
    const QString query = QString::fromUtf8(queries[state.range(0)]);
    for (auto _ : state) {
        list.setQuery(query);
        benchmark::DoNotOptimize(list.rowCount());
        state.PauseTiming();
        list.setQuery(QString());
        state.ResumeTiming();
    }
    state.SetLabel(queries[state.range(0)]);
}

// Once per change of the history: every play folded and dated, then listed.
void BM_HistoryListSetHistory(benchmark::State& state) {
    bench::app();
    std::vector<SongPlay> changed = history();
    for (auto _ : state) {
        state.PauseTiming();
        HistoryList list;
        changed.front().song.title += "!";
        state.ResumeTiming();
        list.setHistory(changed);
        benchmark::DoNotOptimize(list.rowCount());
    }
    state.counters["songs"] = double(changed.size());
}

}  // namespace

BENCHMARK(BM_HistoryFilterAndGroup)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryListQuery)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryListSetHistory)->Unit(benchmark::kMillisecond);
