#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

// The caller gave up on the work through its stop token. Never a fault of the server: callers
// that keep score of servers must not count it against one.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

// The request got no usable HTTP answer: the connection, the name look-up, TLS or the transfer
// failed, the peer went silent, or the body grew past the request's cap.
class TransportError : public std::runtime_error {
public:
    enum class Kind {
        connection,       // name look-up, connect or a broken transfer
        timedOut,         // no data for the idle time-out, or the connect or total time-out passed
        tls,              // handshake or certificate verification failed
        bodyTooLarge,     // the body exceeded HTTPRequest::maxBodyBytes
        redirectRefused,  // a redirect the request's rule refuses, or too many redirects
        badResponse,      // the peer did not speak HTTP
        other,
    };

    TransportError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Where a request may be sent on by a redirect.
enum class RedirectRule {
    httpsOnly,    // only to https addresses
    noDowngrade,  // to http or https, but never from https down to http
};

struct HTTPRequest {
    std::string method = "GET";  // "HEAD" transfers no body
    std::string url;
    RedirectRule redirects = RedirectRule::httpsOnly;
    std::vector<std::pair<std::string, std::string>> headers;
    // The request fails after this long without receiving any data. Whole seconds are the finest
    // step. libcurl averages the rate over its last few seconds, so silence after a burst of data
    // is noticed up to about five seconds later than this.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(20);
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(20);
    // When set, the whole request fails once it has taken this long, however steadily data
    // arrives: for waits the user sees (logos) and servers that trickle (directory requests). None by
    // default.
    std::optional<std::chrono::milliseconds> totalTimeout;
    // The largest body accepted, counted after decompression as bytes arrive.
    std::size_t maxBodyBytes = 64 * 1024 * 1024;
    // When set, the body is handed over piece by piece as it arrives, on the calling thread,
    // instead of being kept in HTTPResponse::body. Returning false ends the request with a
    // TransportError of kind other.
    std::function<bool(std::string_view)> bodySink{};
};

struct HTTPResponse {
    long status = 0;
    std::string body;
    // The header fields of the final answer (after redirects), names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> headers{};
    // The address the answer came from once redirects were followed.
    std::string effectiveURL{};

    // The first field of that name, compared without regard to case.
    const std::string* header(std::string_view name) const;
};

// Performs one HTTP request. The program has one implementation (CurlTransport); tests put
// their own in its place.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;

    // Any status is a response. Throws OperationCancelled once `stop` is requested, and
    // TransportError when no response could be had. Safe to call from several threads at once.
    virtual HTTPResponse data(const HTTPRequest& request, std::stop_token stop = {}) = 0;
};

// HTTP and HTTPS through libcurl. Redirects are followed as the request's rule allows; TLS peers
// are always verified; compressed answers are accepted and decoded. libcurl itself is loaded at the
// first request (kit/directory/CurlTransfer.h); when it cannot be, every request fails with a
// TransportError of kind other.
class CurlTransport : public HTTPTransport {
public:
    struct Options {
        // A PEM file of trusted certificate authorities used instead of the system's (tests
        // trust their own authority this way). Empty: the system's store.
        std::string caFile;
    };

    CurlTransport();
    explicit CurlTransport(Options options);

    // Starts loading libcurl on a thread of its own, once per process, so that a program's first
    // request neither waits for it nor loads it while the program's windows are being built. Ends a
    // hold (below).
    static void loadAside();

    // Until loadAside() is called, or `atMost` has passed, requests wait for libcurl instead of
    // loading it themselves; a request cancelled meanwhile ends at once. A program that loads it
    // after its first frame holds it back before showing its window, whose requests (a refresh, the
    // logos in view) would otherwise load it while that frame is painted.
    static void holdLoadUntilAside(std::chrono::milliseconds atMost);

    HTTPResponse data(const HTTPRequest& request, std::stop_token stop = {}) override;

private:
    Options options_;
};

}  // namespace tolvane
