#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/directory/HTTPTransport.h"

namespace testpeers {

// A transport that answers from a table the test fills and records every request. The directory's
// requests (…/json/url/…, …/json/vote/…) get `directoryAnswer`; any other address its entry in
// `bodies`, or a connection failure. An address in `held` waits until release() (stop tokens are
// ignored, so a late answer does arrive).
class ScriptedTransport : public tolvane::HTTPTransport {
public:
    tolvane::HTTPResponse data(const tolvane::HTTPRequest& request, std::stop_token) override {
        std::function<tolvane::HTTPResponse()> answer;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(request);
            if (request.url.find("/json/") != std::string::npos) answer = directoryAnswer;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held.count(request.url); });
            if (!answer) {
                auto it = bodies.find(request.url);
                if (it == bodies.end())
                    throw tolvane::TransportError(tolvane::TransportError::Kind::connection, "none");
                return {200, it->second};
            }
        }
        return answer();
    }
    void release(const std::string& url) {
        std::lock_guard lock(mutex_);
        held.erase(url);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        held.clear();
        changed_.notify_all();
    }
    std::vector<tolvane::HTTPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& r : requests())
            if (r.url.find(part) != std::string::npos) ++n;
        return n;
    }

    // Set before the model runs.
    std::map<std::string, std::string> bodies;
    std::set<std::string> held;
    std::function<tolvane::HTTPResponse()> directoryAnswer = [] { return tolvane::HTTPResponse{200, "{}"}; };

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<tolvane::HTTPRequest> requests_;
};

}  // namespace testpeers
