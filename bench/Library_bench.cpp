// Loading and saving a large library: 5,000 heard songs and 100 favourites of real stations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/library/LibraryJSON.h"
#include "kit/library/LibraryStore.h"
#include "kit/station/StationJSON.h"

namespace {

using namespace tolvane;
namespace fs = std::filesystem;

// The first 100 stations become favourites, the next 100 recents, and the history goes round all
// of them. The bounds let a shorter list pass: with 150 stations the recents loop stops after 50.
Library bigLibrary() {
    std::ifstream in(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto stations = decodeStations(bytes.str());
    Library lib;
    const auto start = std::chrono::floor<std::chrono::seconds>(now());
    const Uuid folder = lib.createFolder("Favourites");
    // Odd positions go into the folder and even ones stay outside it, so 100 favourites split 50
    // and 50.
    for (size_t i = 0; i < 100 && i < stations.size(); ++i)
        lib.addFavorite(stations[i], i % 2 ? std::optional<Uuid>(folder) : std::nullopt, start);
    for (size_t i = 0; i < 100 && i + 100 < stations.size(); ++i) lib.recordRecent(stations[i + 100], start);
    // The length of the history ends this loop, not i. Artists repeat after 977 songs but the
    // title carries i, so song 977 shares song 0's artist and still differs from it.
    for (size_t i = 0; lib.history.size() < Library::maxHistory; ++i) {
        const auto& station = stations[i % stations.size()];
        lib.recordSong(Song("Artist " + std::to_string(i % 977), "A Song Title Number " + std::to_string(i)),
                       station, start + std::chrono::seconds(i));
    }
    return lib;
}

// Members are built in the order they stand in: store takes its path from folder, so folder has to
// come first. The process id in the name keeps two runs at the same time apart.
struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("tolvane-library-bench-" + std::to_string(::getpid()));
    LibraryStore store{(folder / "library.json").string()};
    Library library = bigLibrary();
    Fixture() {
        // A true result from save means failure. Writing here gives BM_LibraryLoad its file even
        // when it runs alone.
        if (store.save(library)) throw std::runtime_error("cannot write the library");
    }
    ~Fixture() { fs::remove_all(folder); }
};

// Built at the first call and kept until the process exits, so repeated calls of a benchmark don't
// build the library again.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LibraryLoad(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto lib = f.store.load();
        benchmark::DoNotOptimize(lib);
    }
    state.counters["songs"] = static_cast<double>(f.library.history.size());
    state.counters["bytes"] = static_cast<double>(fs::file_size(f.store.path()));
}

void BM_LibrarySave(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        if (f.store.save(f.library)) state.SkipWithError("the library was not written");
}

// The share of a save that is not the disk: encoding alone.
void BM_LibraryEncode(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto bytes = LibraryJSON::encode(f.library);
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

BENCHMARK(BM_LibraryEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySave)->Unit(benchmark::kMillisecond);
