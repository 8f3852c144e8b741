#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LoopbackServer.h"
#include "LoopbackTransport.h"
#include "kit/directory/RadioBrowser.h"

namespace tolvane::testing {

// A stand-in for the station directory on a loopback HTTPS server, with a RadioBrowserClient whose
// one server ("a.example.org") it is. It answers /json/stations/byuuid from a pool of real station
// objects, in the order the identifiers were asked for, and every other path as scripted (404
// when nothing is). It notes each request.
class LoopbackDirectory {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    struct Seen {
        std::string target;                              // path and query exactly as sent
        std::string path;                                // percent-decoded
        std::multimap<std::string, std::string> params;  // decoded query items
    };
    // Runs first for every request; an answer given here is sent as it is. `index` counts the
    // requests to the same path, from 0.
    using Script = std::function<std::optional<Answer>(const Seen& request, int index)>;

    LoopbackDirectory();
    ~LoopbackDirectory();

    RadioBrowserClient& client() { return *client_; }
    // What the client is built from, for code that builds its own client.
    std::shared_ptr<ServerResolver> resolver() const { return resolver_; }
    std::shared_ptr<HTTPTransport> transport() const { return transport_; }

    // Adds the station objects of a JSON array to the pool (a later object replaces one with the
    // same identifier); removes one again.
    void addStations(std::string_view jsonArray);
    void removeStation(const std::string& id);

    void answer(const std::string& path, Answer answer);  // for every request to `path`
    void script(Script script);

    std::vector<Seen> requests() const;
    std::vector<Seen> requests(std::string_view path) const;  // those to `path`

    // The names of a target's query items in order.
    static std::vector<std::string> queryNames(std::string_view target);

private:
    LoopbackServer server_;
    std::shared_ptr<ServerResolver> resolver_;
    std::shared_ptr<HTTPTransport> transport_;
    std::unique_ptr<RadioBrowserClient> client_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pool_;  // identifier -> station object text
    std::map<std::string, Answer> answers_;
    Script script_;
    std::vector<Seen> seen_;
};

// The bytes of a file in the test data folder.
std::string readTestData(std::string_view name);

// The directory error that `call` throws, if any.
template <class Call>
std::optional<RadioBrowserError> errorOf(Call call) {
    try {
        call();
    } catch (const RadioBrowserError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace tolvane::testing
