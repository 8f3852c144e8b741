/*
 * Times searching and sorting stations through a prebuilt index, building that index, and the
 * plain function that works without one. The cases are registered while statics are initialised,
 * once for the snapshot and again for the whole directory if its file is there. The flag `all`
 * picks the dataset throughout. Most query cases only describe a filter and a sort and leave the
 * timed loop to runIndexed, which shares one index per dataset, so results depend on that index
 * being warmed first.
 */
#include <benchmark/benchmark.h>

#include "StationFixture.h"
#include "kit/query/StationQuery.h"

using namespace tolvane;

namespace {

const std::vector<Station>& stationsOf(bool all) {
    return all ? bench::dump() : bench::snapshot();
}

const StationQuery::Index& indexOf(bool all) {
    if (all) {
        // Each branch has its own static, built only when control reaches it, so a run limited to
        // the snapshot never loads the larger list. The station list is complete before the index
        // and is therefore destroyed after it.
        static const StationQuery::Index index(bench::dump());
        return index;
    }
    static const StationQuery::Index index(bench::snapshot());
    return index;
}

// Latitude first, then longitude, in degrees; the fixed reference point for the distance sort.
const Coordinate vienna(48.2082, 16.3738);

// Warms the index's lazily built parts so that the figures are the steady state of a catalog.
void runIndexed(benchmark::State& state, bool all, const StationFilter& filter, StationSort sort,
                std::optional<Coordinate> near = std::nullopt) {
    const auto& index = indexOf(all);
    const TextSet excluding;
    // This untimed run makes the same call as the loop, so whatever the index builds on demand for
    // this filter and sort is ready when timing starts.
    size_t shown = index.run(filter, sort, std::nullopt, near, excluding, true).size();
    for (auto _ : state) {
        auto result = index.run(filter, sort, std::nullopt, near, excluding, true);
        benchmark::DoNotOptimize(result.data());
        shown = result.size();
    }
    state.counters["stations"] = static_cast<double>(index.stations().size());
    state.counters["shown"] = static_cast<double>(shown);
}

StationFilter withText(const char* text) {
    StationFilter f;
    f.text = text;
    return f;
}

void textQuery(benchmark::State& state, bool all, const char* text) {
    runIndexed(state, all, withText(text), StationSort::popularity);
}
void nameSort(benchmark::State& state, bool all) {
    runIndexed(state, all, StationFilter{}, StationSort::name);
}
void nearMeSort(benchmark::State& state, bool all) {
    runIndexed(state, all, StationFilter{}, StationSort::nearMe, vienna);
}
void popularitySort(benchmark::State& state, bool all) {
    runIndexed(state, all, StationFilter{}, StationSort::popularity);
}
void filteredQuery(benchmark::State& state, bool all) {
    // Combines tag, country and bitrate conditions with no search text, so the cost of filtering
    // is measured apart from text matching.
    StationFilter f;
    f.tags = {"rock"};
    f.countries = {"DE", "AT", "CH"};
    f.minBitrate = 128;
    runIndexed(state, all, f, StationSort::votes);
}

// Building the index: once per catalog.
void indexBuild(benchmark::State& state, bool all) {
    // Fetched before the loop, so reading and decoding the list is not timed. The index is
    // destroyed inside each iteration, so its tear-down is.
    const auto& stations = stationsOf(all);
    for (auto _ : state) {
        StationQuery::Index index(stations);
        benchmark::DoNotOptimize(&index);
    }
}
// The first name sort of a catalog computes every name's collation key.
void indexBuildWithNameOrder(benchmark::State& state, bool all) {
    const auto& stations = stationsOf(all);
    for (auto _ : state) {
        // A fresh index for each iteration keeps the sort from finding keys left by an earlier
        // one; nameSort measures the opposite, an index already warmed.
        StationQuery::Index index(stations);
        benchmark::DoNotOptimize(
            index.run(StationFilter{}, StationSort::name, std::nullopt, std::nullopt, {}, true));
    }
}

// The plain function, which copies the stations it returns and prepares nothing.
void plainTextQuery(benchmark::State& state, bool all) {
    const auto& stations = stationsOf(all);
    // The same text and sort order as TextQuery/jazz, so the two figures can be set side by side.
    const StationFilter f = withText("jazz");
    for (auto _ : state) {
        auto result =
            StationQuery::run(stations, f, StationSort::popularity, std::nullopt, std::nullopt, {}, true);
        benchmark::DoNotOptimize(result.data());
    }
}

void registerAll(const char* dataset, bool all) {
    // Prefix of the case names, which come out like "snapshot/TextQuery/rock fm" and can be
    // selected with the library's name filter.
    const std::string p = std::string(dataset) + "/";
    const auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    const auto us = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
    // The cases keep these pointers until they run, long after this loop; string literals live as
    // long as the program does.
    for (const char* text : {"jazz", "rock fm", "radio", "a"}) {
        us(benchmark::RegisterBenchmark((p + "TextQuery/" + text).c_str(), textQuery, all, text));
    }
    us(benchmark::RegisterBenchmark((p + "NameSort").c_str(), nameSort, all));
    us(benchmark::RegisterBenchmark((p + "NearMeSort").c_str(), nearMeSort, all));
    us(benchmark::RegisterBenchmark((p + "PopularitySort").c_str(), popularitySort, all));
    us(benchmark::RegisterBenchmark((p + "FilteredQuery").c_str(), filteredQuery, all));
    ms(benchmark::RegisterBenchmark((p + "IndexBuild").c_str(), indexBuild, all));
    ms(benchmark::RegisterBenchmark((p + "IndexBuildWithNameOrder").c_str(), indexBuildWithNameOrder, all));
    us(benchmark::RegisterBenchmark((p + "PlainTextQuery").c_str(), plainTextQuery, all));
}

// The initialiser runs before main, so the cases exist when the library looks for them. The value
// itself only gives the lambda something to initialise.
const bool registered = [] {
    registerAll("snapshot", false);
    // This only checks that the file exists; it is opened and decoded when the first dump case
    // runs.
    if (bench::dumpAvailable()) registerAll("dump", true);
    return true;
}();

}  // namespace
