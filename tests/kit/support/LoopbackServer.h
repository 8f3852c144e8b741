#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tolvane::testing {

// A certificate authority and a leaf certificate for "localhost" and 127.0.0.1 signed by it,
// made with the openssl tool in a temporary folder that is removed again at exit.
class TestCertificateAuthority {
public:
    // The one authority of this test process, made on first use.
    static const TestCertificateAuthority& shared();

    const std::string& caFile() const { return caFile_; }      // PEM; what clients trust
    const std::string& certFile() const { return certFile_; }  // PEM; the server's leaf
    const std::string& keyFile() const { return keyFile_; }    // PEM; the leaf's key

    ~TestCertificateAuthority();

private:
    TestCertificateAuthority();
    std::string folder_;
    std::string caFile_;
    std::string certFile_;
    std::string keyFile_;
};

// An HTTP or HTTPS server on 127.0.0.1 at a free port, run on its own thread. Add handlers
// with routes(), then start(). Stopped (and its thread joined) by stop() or the destructor.
class LoopbackServer {
public:
    enum class Scheme { http, https };

    explicit LoopbackServer(Scheme scheme = Scheme::https);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return *server_; }
    void start();
    void stop();

    int port() const { return port_; }
    // scheme://127.0.0.1:port followed by `path`.
    std::string url(std::string_view path) const;
    // "127.0.0.1:port", for code that builds its own https addresses.
    std::string authority() const;

    // For handlers that must go silent: blocks until stop() (or `limit` passes). Returns true
    // when released by stop().
    bool stall(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool running_ = false;

    std::mutex stallMutex_;
    std::condition_variable stallChanged_;
    bool released_ = false;
};

}  // namespace tolvane::testing
