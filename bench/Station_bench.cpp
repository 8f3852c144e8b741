// Building the snapshot's stations through the initialiser: tag normalisation, search-key folding
// and the explicit-content test, once per station. The JSON is read before timing starts.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kit/station/Station.h"

using namespace tolvane;

namespace {

using Input = StationFields;

// Splits without trimming. Empty parts between commas are kept but one after a final comma is not:
// "pop,,rock" gives "pop", "" and "rock", "pop," gives just "pop", and empty text gives no parts.
std::vector<std::string> splitAtCommas(std::string_view s) {
    std::vector<std::string> parts;
    while (!s.empty()) {
        const size_t comma = s.find(',');
        // With no comma left, find returns npos and substr takes the whole rest, which is the last
        // part.
        parts.emplace_back(s.substr(0, comma));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return parts;
}

std::optional<Date> parseDate(std::string_view s) {
    int y, mo, d, h, mi, sec;
    // sscanf needs a terminated string, which a view does not promise, hence the copy. Fewer than
    // six numbers, as in empty text, gives no date.
    if (std::sscanf(std::string(s).c_str(), "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &sec) != 6) return {};
    // The calendar date becomes a count of days, to which the time of day is added:
    // 2025-04-27T20:00:00Z is that day plus 20 hours.
    const std::chrono::sys_days day = std::chrono::year{y} / mo / d;
    return Date(day + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(sec));
}

// Turns the JSON array into plain initialiser input, one entry per object, without building a
// station, so that this work stays out of the measurement.
std::vector<Input> readSnapshot() {
    using namespace simdjson;
    padded_string json;
    if (padded_string::load(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json").get(json)) {
        std::fprintf(stderr, "cannot read stations.json\n");
        std::exit(1);
    }
    ondemand::parser parser;
    // The on-demand parser reads values only as the loops below reach them, so both `json` and
    // `parser` must stay alive until the last object is done.
    ondemand::document doc = parser.iterate(json);
    std::vector<Input> inputs;
    for (ondemand::object object : doc.get_array()) {
        Input in;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key();
            ondemand::value value = field.value();
            // The three readers turn a failed read into a default. Text becomes empty on null or
            // another type, and is copied because the view points into the parser's own buffer.
            auto text = [&] {
                std::string_view s;
                return value.get_string().get(s) ? std::string() : std::string(s);
            };
            // Null, text or a fractional number gives 0, so for the flags below an unreadable
            // value counts as false.
            auto integer = [&] {
                int64_t n = 0;
                return value.get_int64().get(n) ? int64_t{0} : n;
            };
            // Stays empty rather than 0 on failure, since 0 is a real latitude and longitude.
            auto number = [&]() -> std::optional<double> {
                double d;
                if (value.get_double().get(d)) return std::nullopt;
                return d;
            };
            // At most one branch runs, so a value is read no more than once, as the on-demand
            // parser expects. Keys not listed are passed over, and a missing key leaves its field
            // at the default.
            if (key == "stationuuid")
                in.id = text();
            else if (key == "name")
                in.name = text();
            else if (key == "url")
                in.url = text();
            else if (key == "url_resolved")
                in.urlResolved = text();
            else if (key == "homepage")
                in.homepage = text();
            else if (key == "favicon")
                in.favicon = text();
            else if (key == "tags")
                in.tags = splitAtCommas(text());
            else if (key == "country")
                in.country = text();
            else if (key == "countrycode")
                in.countryCode = text();
            else if (key == "state")
                in.state = text();
            else if (key == "language")
                in.languages = splitAtCommas(text());
            else if (key == "codec")
                in.codec = text();
            else if (key == "bitrate")
                in.bitrate = integer();
            else if (key == "hls")
                in.hls = integer() != 0;
            else if (key == "lastcheckok")
                in.lastCheckOK = integer() != 0;
            else if (key == "votes")
                in.votes = integer();
            else if (key == "clickcount")
                in.clickCount = integer();
            else if (key == "clicktrend")
                in.clickTrend = integer();
            else if (key == "geo_lat")
                in.latitude = number();
            else if (key == "geo_long")
                in.longitude = number();
            else if (key == "lastchangetime_iso8601")
                in.lastChange = parseDate(text());
        }
        inputs.push_back(std::move(in));
    }
    return inputs;
}

void BM_BuildSnapshotStations(benchmark::State& state) {
    // Parsed on the first entry only; later entries by the library reuse the same input.
    static const std::vector<Input> inputs = readSnapshot();
    std::vector<Station> stations;
    // Room for the full list up front, so no reallocation falls into the timed part. The clear at
    // the end of an iteration keeps this capacity.
    stations.reserve(inputs.size());
    size_t explicitCount = 0;
    std::vector<Input> work;
    for (auto _ : state) {
        // The decoder hands over its values; the copy it moves from is made untimed.
        state.PauseTiming();
        // The timed loop moves the strings out of `work`, so it has to be refilled from the
        // untouched input before each round.
        work = inputs;
        state.ResumeTiming();
        for (Input& in : work) stations.emplace_back(std::move(in));
        benchmark::DoNotOptimize(stations.data());
        // Counting and destroying the stations happen with the clock stopped, which leaves only
        // construction in the figure.
        state.PauseTiming();
        explicitCount = 0;
        for (const Station& s : stations) explicitCount += s.isExplicit();
        stations.clear();
        state.ResumeTiming();
    }
    state.counters["stations"] = static_cast<double>(inputs.size());
    // The count from the last iteration. The input is the same each time, so a changed number
    // between builds points to a change in the explicit-content test or in the snapshot.
    state.counters["explicit"] = static_cast<double>(explicitCount);
}

}  // namespace

BENCHMARK(BM_BuildSnapshotStations)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
