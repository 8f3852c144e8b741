#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "kit/directory/HTTPTransport.h"

namespace tolvane::testing {

// The real libcurl transport, trusting the test authority, with every https address sent to one
// loopback server: the host is swapped for 127.0.0.1:port, path and query stay as they are. It
// notes the host each request named, so tests of code that builds directory addresses see which
// servers were asked.
class LoopbackTransport : public HTTPTransport {
public:
    explicit LoopbackTransport(const LoopbackServer& server);

    HTTPResponse data(const HTTPRequest& request, std::stop_token stop = {}) override;

    std::vector<std::string> hostsAsked() const;

private:
    std::string authority_;
    CurlTransport transport_;
    mutable std::mutex mutex_;
    std::vector<std::string> hosts_;
};

}  // namespace tolvane::testing
