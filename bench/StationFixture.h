#pragma once

// Station lists for the benchmarks: the snapshot resource and, when present, the whole-directory
// dump in bench/data. Stations are built with the record's initialiser, so search keys and the
// explicit flag are derived as in the program.

#include <simdjson.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Station.h"

namespace tolvane::bench {

inline const std::string snapshotPath = std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json";
inline const std::string dumpPath = std::string(TOLVANE_BENCH_DATA_DIR) + "/stations_all_2025-04-27.json";

inline std::vector<std::string> splitList(std::string_view all) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t comma = std::min(all.find(',', start), all.size());
        if (comma > start) parts.emplace_back(all.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

inline std::vector<Station> loadStations(const std::string& path) {
    simdjson::dom::parser parser;
    const simdjson::dom::element doc = parser.load(path);
    std::vector<Station> out;
    for (simdjson::dom::object o : doc.get_array()) {
        const auto text = [&](const char* key) {
            std::string_view v;
            return o[key].get(v) == simdjson::SUCCESS ? std::string(v) : std::string();
        };
        const auto integer = [&](const char* key) {
            int64_t v = 0;
            if (o[key].get(v) == simdjson::SUCCESS) return v;
            bool b = false;
            return o[key].get(b) == simdjson::SUCCESS ? int64_t{b} : int64_t{0};
        };
        const auto number = [&](const char* key) -> std::optional<double> {
            double v;
            return o[key].get(v) == simdjson::SUCCESS ? std::optional<double>(v) : std::nullopt;
        };
        std::optional<double> latitude = number("geo_lat"), longitude = number("geo_long");
        if (!latitude || !longitude) latitude.reset(), longitude.reset();
        std::optional<Date> changed;
        if (const std::string iso = text("lastchangetime_iso8601"); iso.size() >= 19) {
            using namespace std::chrono;
            const sys_days d =
                year(std::stoi(iso.substr(0, 4))) / std::stoi(iso.substr(5, 2)) / std::stoi(iso.substr(8, 2));
            changed = Date(d) + hours(std::stoi(iso.substr(11, 2))) + minutes(std::stoi(iso.substr(14, 2))) +
                      seconds(std::stoi(iso.substr(17, 2)));
        }
        out.emplace_back(text("stationuuid"), text("name"), text("url"), text("url_resolved"),
                         text("homepage"), text("favicon"), splitList(text("tags")), text("country"),
                         text("countrycode"), text("state"), splitList(text("language")), text("codec"),
                         integer("bitrate"), integer("hls") != 0, integer("lastcheckok") != 0,
                         integer("votes"), integer("clickcount"), integer("clicktrend"), latitude, longitude,
                         changed);
    }
    return out;
}

inline bool dumpAvailable() {
    return std::filesystem::exists(dumpPath);
}

// Loaded once per program.
inline const std::vector<Station>& snapshot() {
    static const std::vector<Station> stations = loadStations(snapshotPath);
    return stations;
}
inline const std::vector<Station>& dump() {
    static const std::vector<Station> stations = loadStations(dumpPath);
    return stations;
}

}  // namespace tolvane::bench
