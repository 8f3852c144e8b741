#pragma once

#include <atomic>
#include <stdexcept>

#include "kit/directory/HTTPTransport.h"
#include "kit/directory/RadioBrowser.h"

namespace testpeers {

// A directory that is never there: every look-up and request is counted and fails.
struct CountingResolver : tolvane::ServerResolver {
    std::atomic<int> calls = 0;
    std::vector<std::string> resolve() override {
        ++calls;
        throw tolvane::HostNotFound("test");
    }
};

struct CountingTransport : tolvane::HTTPTransport {
    std::atomic<int> calls = 0;
    tolvane::HTTPResponse data(const tolvane::HTTPRequest&, std::stop_token) override {
        ++calls;
        throw std::runtime_error("no network in tests");
    }
};

}  // namespace testpeers
