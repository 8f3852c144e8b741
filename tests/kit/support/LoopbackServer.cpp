/*
 * Runs an HTTP or HTTPS server inside the test process, with certificates made on the spot by the
 * openssl tool. HTTPS servers share the files of one authority, which lives until the process
 * exits. start() binds the port and hands the accept loop to a thread; stop() releases stalled
 * handlers, ends the loop and joins that thread.
 */
#include "LoopbackServer.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tolvane::testing {

namespace {

void run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string shellQuoted(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

const TestCertificateAuthority& TestCertificateAuthority::shared() {
    static const TestCertificateAuthority authority;
    return authority;
}

TestCertificateAuthority::TestCertificateAuthority() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-ca-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string afterwards names the new folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    const auto in = [&](const char* name) { return (std::filesystem::path(folder_) / name).string(); };
    caFile_ = in("ca.pem");
    certFile_ = in("leaf.pem");
    keyFile_ = in("leaf.key");
    const std::string caKey = in("ca.key"), request = in("leaf.csr"), extensions = in("leaf.ext");

    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it. Clients that connect by number need the IP entry, as the DNS name does not
    // cover them.
    std::ofstream(extensions) << "basicConstraints=CA:FALSE\n"
                                 "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                 "extendedKeyUsage=serverAuth\n"
                                 "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    // -nodes leaves the keys without a passphrase, so no command stops to ask for one.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout " + shellQuoted(caKey) + " -out " + shellQuoted(caFile_) +
        " -days 2 -subj '/CN=Tolvane Test CA'" + " -addext 'basicConstraints=critical,CA:TRUE'" +
        " -addext 'keyUsage=critical,keyCertSign,cRLSign'");
    run("openssl req" + ec + " -keyout " + shellQuoted(keyFile_) + " -out " + shellQuoted(request) +
        " -subj '/CN=localhost'");
    run("openssl x509 -req -in " + shellQuoted(request) + " -CA " + shellQuoted(caFile_) + " -CAkey " +
        shellQuoted(caKey) + " -CAcreateserial -days 2 -out " + shellQuoted(certFile_) + " -extfile " +
        shellQuoted(extensions));
}

TestCertificateAuthority::~TestCertificateAuthority() {
    std::error_code ignored;
    // This overload reports a failure through the error code instead of throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(folder_, ignored);
}

LoopbackServer::LoopbackServer(Scheme scheme) : scheme_(scheme) {
    // A peer that hangs up while a TLS answer is being written must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (scheme == Scheme::https) {
        const auto& ca = TestCertificateAuthority::shared();
        server_ = std::make_unique<httplib::SSLServer>(ca.certFile().c_str(), ca.keyFile().c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("the loopback server could not be set up");
    // An idle connection is dropped after one second, so it cannot hold up stop() for long.
    server_->set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the loopback server found no free port");
    // The socket listens from here on, so connections wait in its queue until the loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    running_ = true;
    // The server ignores stop() until its loop runs.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Handlers waiting in stall() are released first; otherwise join() could not return until their
// limit had passed. The flag stays set, so later stalls return at once. A second call finds
// running_ false and does nothing more to the server.
void LoopbackServer::stop() {
    {
        std::lock_guard lock(stallMutex_);
        released_ = true;
    }
    stallChanged_.notify_all();
    if (!running_) return;
    server_->stop();
    thread_.join();
    running_ = false;
}

std::string LoopbackServer::authority() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::url(std::string_view path) const {
    return std::string(scheme_ == Scheme::https ? "https://" : "http://") + authority() + std::string(path);
}

bool LoopbackServer::stall(std::chrono::milliseconds limit) {
    std::unique_lock lock(stallMutex_);
    // The predicate is also checked before waiting, so a release that came earlier is not missed.
    // When `limit` passes without one, the result is false.
    return stallChanged_.wait_for(lock, limit, [this] { return released_; });
}

}  // namespace tolvane::testing
