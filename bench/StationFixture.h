/*
 * Gives the benchmarks their station lists, each decoded on first use and then shared by reference
 * for the rest of the program. A plain JSON file is read whole, while a gzip file is inflated
 * piece by piece into one string before decoding. The loaders throw when a file cannot be read, so
 * callers ask dumpAvailable before they touch the optional list.
 */
#pragma once

// Station lists for the benchmarks, read with the program's own decoder: the snapshot resource
// (10,000 stations) and, when present, the whole directory of 2025-04-27 (55,170 stations).

#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/base/Files.h"
#include "kit/base/KitJSON.h"
#include "kit/station/Station.h"
#include "kit/station/StationJSON.h"

namespace tolvane::bench {

inline const std::string snapshotPath = std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json";
inline const std::string dumpPath = std::string(TOLVANE_BENCH_DATA_DIR) + "/stations_all_2025-04-27.json.gz";

inline std::vector<Station> loadSnapshot() {
    std::string bytes;
    if (files::readFile(snapshotPath, bytes)) throw std::runtime_error("cannot read " + snapshotPath);
    return decodeStations(KitJSON::padded(bytes));
}

inline std::vector<Station> loadDump() {
    gzFile file = gzopen(dumpPath.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + dumpPath);
    std::string bytes;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    gzclose(file);
    if (n < 0) throw std::runtime_error("cannot decompress " + dumpPath);
    return decodeStations(std::string_view(bytes));
}

inline bool dumpAvailable() {
    return std::filesystem::exists(dumpPath);
}

// Loaded once per program.
inline const std::vector<Station>& snapshot() {
    // A function-local static is built by the first call only; if the loader throws, the next call
    // tries again.
    static const std::vector<Station> stations = loadSnapshot();
    return stations;
}
inline const std::vector<Station>& dump() {
    static const std::vector<Station> stations = loadDump();
    return stations;
}

}  // namespace tolvane::bench
