/*
 * Serves a scripted station directory to a client over a loopback connection. The handler notes
 * each request, then takes the first answer it finds: from the script, from the answers set per
 * path, from the station pool, or a 404. It runs on the server's threads while a test calls the
 * other methods, so one mutex guards the pool, the answers, the script and the notes.
 */
#include "LoopbackDirectory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvane::testing {

namespace {

class OneServer : public ServerResolver {
public:
    std::vector<std::string> resolve() override { return {"a.example.org"}; }
};

}  // namespace

LoopbackDirectory::LoopbackDirectory() {
    server_.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Seen seen{req.target, req.path, {req.params.begin(), req.params.end()}};
        // Stays locked until the response is set, also while the script runs. A script must
        // therefore not call requests(), answer() or the like, which would lock the same mutex
        // again.
        std::lock_guard lock(mutex_);
        // Counted before this request is added, so the first one to a path gets 0.
        const int index = static_cast<int>(
            std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == seen.path; }));
        seen_.push_back(seen);

        std::optional<Answer> answer = script_ ? script_(seen, index) : std::nullopt;
        if (!answer) {
            if (const auto it = answers_.find(seen.path); it != answers_.end()) {
                answer = it->second;
            } else if (seen.path == "/json/stations/byuuid") {
                std::string body = "[";
                std::string ids = req.get_param_value("uuids");
                // For "a,b" the items end at 1 and 3, then start is 4 and the loop is over.
                // Unknown identifiers are skipped without an error, and one asked for twice is
                // answered twice.
                for (size_t start = 0; start <= ids.size();) {
                    const size_t end = std::min(ids.find(',', start), ids.size());
                    if (const auto it = pool_.find(ids.substr(start, end - start)); it != pool_.end())
                        body.append(body.size() > 1 ? "," : "").append(it->second);
                    start = end + 1;
                }
                answer = Answer{200, body + "]"};
            } else {
                answer = Answer{404, R"({"error":"not found"})"};
            }
        }
        res.status = answer->status;
        res.set_content(answer->body, "application/json");
    });
    server_.start();
    resolver_ = std::make_shared<OneServer>();
    transport_ = std::make_shared<LoopbackTransport>(server_);
    // The names come back in the order given and the clock stands still, so neither varies between
    // runs.
    client_ = std::make_unique<RadioBrowserClient>(
        resolver_, transport_, "Tolvane/1.0 (+https://example.org)",
        [](std::vector<std::string> names) { return names; }, std::chrono::hours(1),
        [] { return Date(std::chrono::hours(1000)); }, "all.example.org");
}

LoopbackDirectory::~LoopbackDirectory() {
    // server_ is declared first and so destroyed last; stopping it here ends the handler before
    // the mutex and maps it uses are gone.
    server_.stop();
}

void LoopbackDirectory::addStations(std::string_view jsonArray) {
    const auto stations = nlohmann::json::parse(jsonArray);
    std::lock_guard lock(mutex_);
    // An object without "stationuuid" throws, and those before it stay in the pool.
    for (const auto& station : stations) pool_[station.at("stationuuid").get<std::string>()] = station.dump();
}

void LoopbackDirectory::removeStation(const std::string& id) {
    std::lock_guard lock(mutex_);
    pool_.erase(id);
}

void LoopbackDirectory::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

void LoopbackDirectory::script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<LoopbackDirectory::Seen> LoopbackDirectory::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<LoopbackDirectory::Seen> LoopbackDirectory::requests(std::string_view path) const {
    std::vector<Seen> matching;
    // requests() returns a copy, so moving from its elements leaves the notes whole.
    for (auto& s : requests())
        if (s.path == path) matching.push_back(std::move(s));
    return matching;
}

// Names are kept as sent, undecoded and with duplicates: "/x?b=1&a&b=2" gives b, a, b. An item
// without '=' is taken whole.
std::vector<std::string> LoopbackDirectory::queryNames(std::string_view target) {
    std::vector<std::string> names;
    const auto question = target.find('?');
    if (question == std::string_view::npos) return names;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        names.emplace_back(item.substr(0, item.find('=')));
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    }
    return names;
}

std::string readTestData(std::string_view name) {
    const std::string path = std::string(TOLVANE_TEST_DATA_DIR) + "/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tolvane::testing
