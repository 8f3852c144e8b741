/*
 * Times the map's clusters, its count of unplaced stations and the country centroids over real
 * station lists. Registration happens while static objects are initialised, before main, and hands
 * each function its dataset and, for the first two, a level. The functions fetch their list before
 * the timed loop, so that fetching it is not measured.
 */
#include <benchmark/benchmark.h>

#include "StationFixture.h"
#include "kit/query/MapClusters.h"
#include "kit/station/Geo.h"

using namespace tolvane;

namespace {

const std::vector<Station>& stationsOf(bool all) {
    return all ? bench::dump() : bench::snapshot();
}

void clusters(benchmark::State& state, bool all, MapClusters::Level level) {
    const auto& stations = stationsOf(all);
    size_t count = 0;
    for (auto _ : state) {
        auto result = MapClusters::clusters(stations, level);
        benchmark::DoNotOptimize(result.data());
        count = result.size();
    }
    state.counters["stations"] = static_cast<double>(stations.size());
    state.counters["clusters"] = static_cast<double>(count);
}

void unplaced(benchmark::State& state, bool all, MapClusters::Level level) {
    const auto& stations = stationsOf(all);
    int64_t count = 0;
    // The assignment inside the call keeps the last count for the counter below.
    for (auto _ : state) benchmark::DoNotOptimize(count = MapClusters::unplacedCount(stations, level));
    state.counters["unplaced"] = static_cast<double>(count);
}

void centroids(benchmark::State& state, bool all) {
    const auto& stations = stationsOf(all);
    for (auto _ : state) benchmark::DoNotOptimize(Geo::countryCentroids(stations));
}

// Names join dataset, measure and level with slashes, so a filter can pick one dataset; the
// centroids have no level and are registered once, as in "snapshot/CountryCentroids".
void registerAll(const char* dataset, bool all) {
    const std::string p = std::string(dataset) + "/";
    for (auto level : {MapClusters::Level::country, MapClusters::Level::city}) {
        const std::string name(MapClusters::rawValue(level));
        benchmark::RegisterBenchmark((p + "Clusters/" + name).c_str(), clusters, all, level)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((p + "UnplacedCount/" + name).c_str(), unplaced, all, level)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((p + "CountryCentroids").c_str(), centroids, all)
        ->Unit(benchmark::kMillisecond);
}

// The value is unused: the variable exists so that its initialiser runs. Without the dump its
// benchmarks are not registered at all, instead of failing when run.
const bool registered = [] {
    registerAll("snapshot", false);
    if (bench::dumpAvailable()) registerAll("dump", true);
    return true;
}();

}  // namespace
