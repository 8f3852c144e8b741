// Facet counts and top tags over the station snapshot, as the application model recomputes them
// whenever the catalog or the explicit setting changes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "kit/query/FacetCounts.h"
#include "kit/query/MoodBoard.h"
#include "kit/station/StationJSON.h"

namespace {

using namespace tolvane;

// Read and decoded once, on first use. The benchmarks fetch their list before their timed loops,
// so this work stays out of the results.
const std::vector<Station>& snapshot() {
    static const std::vector<Station> stations = [] {
        std::ifstream in(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return decodeStations(bytes.str());
    }();
    return stations;
}

// The model counts over the visible stations whose last check succeeded.
const std::vector<Station>& visibleWorking() {
    static const std::vector<Station> stations = [] {
        std::vector<Station> result;
        // Copies the matching stations, leaving the full snapshot intact for the top tags
        // benchmark, which needs the explicit ones too.
        for (const auto& s : snapshot())
            if (s.lastCheckOK && !s.isExplicit()) result.push_back(s);
        return result;
    }();
    return stations;
}

void BM_CountryFacet(benchmark::State& state) {
    const auto& stations = visibleWorking();
    for (auto _ : state) {
        // A station has one country code but the count expects a list, so a one-element vector is
        // built for each station; that cost is part of the measured time.
        auto counts = StationQuery::facetCounts(
            stations, [](const Station& s) { return std::vector<std::string>{s.countryCode}; });
        benchmark::DoNotOptimize(counts);
    }
    state.counters["stations"] = static_cast<double>(stations.size());
}

void BM_LanguageFacet(benchmark::State& state) {
    const auto& stations = visibleWorking();
    for (auto _ : state) {
        // The explicit reference return type matters: without it the lambda would return a copy of
        // the languages for each station, and the copying would be timed as well.
        auto counts = StationQuery::facetCounts(
            stations, [](const Station& s) -> const std::vector<std::string>& { return s.languages; });
        benchmark::DoNotOptimize(counts);
    }
}

void BM_TagFacet(benchmark::State& state) {
    const auto& stations = visibleWorking();
    for (auto _ : state) {
        // Same reference return as for languages, here over the station's tags.
        auto counts = StationQuery::facetCounts(
            stations, [](const Station& s) -> const std::vector<std::string>& { return s.tags; });
        benchmark::DoNotOptimize(counts);
    }
}

void BM_TopTags(benchmark::State& state) {
    const auto& stations = snapshot();
    // The argument picks the variant: 0 passes false, 1 passes true. Both get the whole snapshot,
    // failed checks included, so any leaving out of explicit stations is part of the timed call.
    const bool hideExplicit = state.range(0) != 0;
    for (auto _ : state) {
        auto tags = topTags(stations, 40, hideExplicit);
        benchmark::DoNotOptimize(tags);
    }
    state.counters["stations"] = static_cast<double>(stations.size());
}

}  // namespace

BENCHMARK(BM_CountryFacet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageFacet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagFacet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopTags)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
