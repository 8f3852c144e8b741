#include "LoopbackTransport.h"

#include <stdexcept>

namespace tolvane::testing {

LoopbackTransport::LoopbackTransport(const LoopbackServer& server)
    : authority_(server.authority()), transport_({.caFile = TestCertificateAuthority::shared().caFile()}) {}

HTTPResponse LoopbackTransport::data(const HTTPRequest& request, std::stop_token stop) {
    static constexpr std::string_view scheme = "https://";
    if (!request.url.starts_with(scheme)) throw std::invalid_argument("not an https address: " + request.url);
    const auto hostEnd = request.url.find_first_of("/?#", scheme.size());
    const auto host = request.url.substr(scheme.size(), hostEnd - scheme.size());
    {
        std::lock_guard lock(mutex_);
        hosts_.push_back(host);
    }
    HTTPRequest local = request;
    local.url =
        std::string(scheme) + authority_ + (hostEnd == std::string::npos ? "" : request.url.substr(hostEnd));
    return transport_.data(local, stop);
}

std::vector<std::string> LoopbackTransport::hostsAsked() const {
    std::lock_guard lock(mutex_);
    return hosts_;
}

}  // namespace tolvane::testing
