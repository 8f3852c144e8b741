// Reading and writing stations on real data: the snapshot that ships with the program (10,000
// stations), a catalog cache made from it, and the whole directory of 2025-04-27 (55,170 stations).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "kit/base/ISODate.h"
#include "kit/base/KitJSON.h"
#include "kit/directory/CatalogStore.h"
#include "kit/station/StationJSON.h"

using namespace tolvane;

namespace {

// Files are read as the catalog store reads them: with room for the parser's padding behind the
// bytes, so that decodeStations reads them where they lie.
std::string readWhole(const std::string& path) {
    std::string bytes;
    if (KitJSON::readFile(path, bytes)) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// Inflates a whole gzip file into memory, 65,536 bytes at a time, and throws if it cannot be
// opened or the stream is damaged.
std::string gunzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    std::string out;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    gzclose(file);
    if (n < 0) throw std::runtime_error("cannot decompress " + path);
    // Only the capacity grows, not the size. The spare room lets the decoder read the text in
    // place; without it the timed decode would include a copy.
    out.reserve(out.size() + simdjson::SIMDJSON_PADDING);
    return out;
}

const std::string& snapshotBytes() {
    // The file is read by the first caller, ahead of its timed loop, and the same string then
    // serves each case that needs it.
    static const std::string bytes = readWhole(std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json");
    return bytes;
}

// A 10,000-station catalog cache in a temporary folder, removed at exit.
struct CacheFile {
    // Members are initialised in the order they are declared: the folder has to exist before the
    // store is given a path inside it.
    std::filesystem::path folder;
    CatalogStore store;
    Catalog catalog;

    CacheFile()
        : folder(makeFolder()),
          store((folder / "catalog.json").string(), std::nullopt),
          catalog(decodeStations(snapshotBytes()), ISODate::parse("2025-04-27T20:00:00Z").value(),
                  Catalog::Source::directory) {
        // The cache is written once here, so the load case finds a file even when the save case
        // has not run. A true result from save means failure.
        if (store.save(catalog)) throw std::runtime_error("cannot write the cache");
    }
    ~CacheFile() {
        // With an error code, remove_all reports a failure instead of throwing, which would end
        // the program if it left a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static std::filesystem::path makeFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and that
        // same string then holds the folder's real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder");
        return pattern;
    }
};

CacheFile& cacheFile() {
    // The load and save cases share this one folder. It is created on first use and its destructor
    // runs at normal program exit.
    static CacheFile file;
    return file;
}

void BM_decodeStations_snapshot(benchmark::State& state) {
    const std::string& bytes = snapshotBytes();
    for (auto _ : state) benchmark::DoNotOptimize(decodeStations(bytes));
    // Total bytes over all iterations, from which the library reports throughput: 10 iterations
    // over 5,000,000 bytes count as 50,000,000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Bytes without spare room are copied first, as a text received from elsewhere may be.
void BM_decodeStations_snapshotCopied(benchmark::State& state) {
    // The view is the one difference from the case above. It carries no capacity, so the decoder
    // cannot tell that room lies behind the bytes.
    const std::string_view bytes = snapshotBytes();
    for (auto _ : state) benchmark::DoNotOptimize(decodeStations(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CatalogStore_load(benchmark::State& state) {
    CacheFile& file = cacheFile();
    for (auto _ : state) {
        auto catalog = file.store.load();
        // The null test comes first, so the size is read only from a catalog that loaded. The
        // count guards against timing a partial load.
        if (!catalog || catalog->stations.size() != 10000) state.SkipWithError("the cache did not load");
        benchmark::DoNotOptimize(catalog);
    }
}

void BM_CatalogStore_save(benchmark::State& state) {
    CacheFile& file = cacheFile();
    for (auto _ : state)
        if (file.store.save(file.catalog)) state.SkipWithError("the cache was not written");
}

void BM_decodeStations_wholeDirectory(benchmark::State& state) {
    // The library enters this function several times, to settle the iteration count and for each
    // repetition; the static keeps decompression to one run, outside the timed loop.
    static const std::string bytes =
        gunzip(std::string(TOLVANE_BENCH_DATA_DIR) + "/stations_all_2025-04-27.json.gz");
    for (auto _ : state) {
        auto stations = decodeStations(bytes);
        if (stations.size() != 55170) state.SkipWithError("not every station was read");
        benchmark::DoNotOptimize(stations);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

// Nine repetitions are reduced to their aggregates, such as mean, median and standard deviation,
// so noise between runs shows without nine separate rows.
BENCHMARK(BM_decodeStations_snapshot)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_decodeStations_snapshotCopied)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CatalogStore_load)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_CatalogStore_save)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_decodeStations_wholeDirectory)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
