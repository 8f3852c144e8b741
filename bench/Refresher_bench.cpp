// The kit's own work in a catalog refresh on real data: the snapshot's 10,000 stations as the
// directory's top list (less the last 200, which the user keeps and the refresh looks up in two
// batches), answered in process so that no network time is measured; then applying the result to
// a library.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <map>
#include <stdexcept>

#include "kit/base/Files.h"
#include "kit/directory/Blocklist.h"
#include "kit/directory/RadioBrowser.h"
#include "kit/directory/Refresher.h"
#include "kit/library/Library.h"
#include "kit/station/StationJSON.h"

using namespace tolvane;

namespace {

// How many stations at the snapshot's end are left out of the top list. The snapshot must hold at
// least this many, because Data subtracts it from an unsigned count.
constexpr size_t lookedUp = 200;

// Expects a hexadecimal digit and does not check for one. Setting bit 0x20 turns capitals into
// small letters, so 'C' and 'c' both give 12.
int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Turns "%2C" into a comma: 2 * 16 + 12 = 44. An escape cut short at the end of the text is copied
// as it stands, and a plus sign stays a plus sign.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The directory's answers and the user's side of the refresh, cut from one snapshot. With 10,000
// stations the top list has 9,800, kept has 98 of those and the 200 in pool, and blocked has 49.
// Blocked positions are 50, 250, 450 and so on, never a multiple of 100, so they don't fall on a
// kept position.
struct Data {
    std::string topBody;
    std::map<std::string, std::string, std::less<>> pool;  // identifier -> station object
    std::vector<std::string> kept;
    std::set<std::string, std::less<>> blocked;

    Data() {
        std::string bytes;
        if (files::readFile(std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json", bytes))
            throw std::runtime_error("cannot read the snapshot");
        // Each station object is cut out as it stands (simdjson keeps the key order), as the
        // directory would send it.
        simdjson::dom::parser parser;
        // The elements point into the parser's memory, so parser has to outlive the loop. Text
        // that doesn't parse throws here.
        const simdjson::dom::array all = parser.parse(bytes).get_array();
        const size_t topCount = all.size() - lookedUp;
        size_t i = 0;
        topBody.push_back('[');
        for (const simdjson::dom::element station : all) {
            const std::string object = simdjson::minify(station);
            const std::string id{std::string_view(station["stationuuid"])};
            if (i < topCount) {
                topBody.append(i > 0 ? "," : "").append(object);
                if (i % 100 == 0) kept.push_back(id);  // kept and still listed
                if (i % 200 == 50) blocked.insert(id);
            } else {
                pool[id] = object;
                kept.push_back(id);
            }
            ++i;
        }
        topBody += "]";
    }
};

// Parsed once, at the first call, and shared by the benchmarks and InProcessDirectory.
const Data& data() {
    static const Data d;
    return d;
}

class InProcessDirectory : public HTTPTransport {
public:
    // A request without "uuids=" gets the whole top list. Otherwise the answer holds the pool's
    // object for each identifier asked for, and identifiers outside the pool are left out without
    // an error.
    HTTPResponse data(const HTTPRequest& request, std::stop_token) override {
        // The :: is needed: inside this class a plain data names the member function.
        const auto& d = ::data();
        const auto uuids = request.url.find("uuids=");
        if (uuids == std::string::npos) return {200, d.topBody};
        const std::string list = percentDecoded(std::string_view(request.url).substr(uuids + 6));
        std::string body = "[";
        // For "a,b" the pieces start at 0 and 2; the last search finds no comma, end becomes the
        // size 3, and start moves to 4, which ends the loop.
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(',', start), list.size());
            if (const auto it = d.pool.find(std::string_view(list).substr(start, end - start));
                it != d.pool.end())
                body.append(body.size() > 1 ? "," : "").append(it->second);
            start = end + 1;
        }
        return {200, body + "]"};
    }
};

class OneServer : public ServerResolver {
public:
    std::vector<std::string> resolve() override { return {"a.example.org"}; }
};

// The server names come back in the order given and the Date function returns one fixed time, so
// neither chance nor the clock changes the work between runs.
RadioBrowserClient makeClient() {
    return RadioBrowserClient(
        std::make_shared<OneServer>(), std::make_shared<InProcessDirectory>(), "bench",
        [](std::vector<std::string> names) { return names; }, std::chrono::hours(1),
        [] { return Date(std::chrono::hours(1000)); }, "all.example.org");
}

const Date refreshedAt(std::chrono::hours(500'000));

void BM_Refresh(benchmark::State& state) {
    RadioBrowserClient client = makeClient();
    // Taking the data here keeps its parsing out of the first timed refresh, which would otherwise
    // set it off through the transport.
    const auto& d = data();
    size_t stations = 0;
    for (auto _ : state) {
        const RefreshResult result = Refresher::refresh(client, d.kept, d.blocked, 10'000, refreshedAt);
        stations = result.catalog.stations.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["stations"] = static_cast<double>(stations);
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_ApplyRefresh(benchmark::State& state) {
    RadioBrowserClient client = makeClient();
    const auto& d = data();
    // One refresh outside the timing supplies the result that every iteration applies.
    const RefreshResult result = Refresher::refresh(client, d.kept, d.blocked, 10'000, refreshedAt);
    Library library;
    // Of 1,000 stations this makes 25 favourites, and 13 of them recents as well.
    for (size_t i = 0; i < result.catalog.stations.size(); i += 40) {
        library.addFavorite(result.catalog.stations[i], std::nullopt, refreshedAt);
        if (i % 80 == 0) library.recordRecent(result.catalog.stations[i], refreshedAt);
    }
    // Steps of 40 and 500 meet at every 1,000th station, so those are both added as favourites and
    // marked removed.
    for (size_t i = 0; i < result.catalog.stations.size(); i += 500)
        library.removed.insert(result.catalog.stations[i].id);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a fresh copy, made with the clock stopped; applying to the
        // same library again would measure one that is already up to date.
        Library copy = library;
        state.ResumeTiming();
        Refresher::apply(result, copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ApplyRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
