/*
 * Runs CurlTransport against real HTTP and HTTPS servers on the loopback interface. A typical test
 * registers routes, starts the server, sends a request built by get() and checks either the
 * response or the kind of error that failureOf() caught. Covered are headers and compression,
 * certificate checks, time-outs, the body cap, body sinks, redirects, cancellation, use from
 * several threads and the process-wide hold on loading. Handlers run on the server's threads, so
 * what they share with a test is atomic, guarded by a mutex or left unchanged while the server
 * runs.
 */
#include "kit/directory/HTTPTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "LoopbackServer.h"

using namespace tolvane;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;
using namespace std::chrono_literals;

namespace {

// Accepts certificates issued by the test authority; without its CA file the loopback server would
// fail verification.
CurlTransport trustingTransport() {
    return CurlTransport({.caFile = TestCertificateAuthority::shared().caFile()});
}

HTTPRequest get(const std::string& url) {
    HTTPRequest request;
    request.url = url;
    return request;
}

// Runs the request and returns the kind of TransportError it threw; fails the test otherwise.
TransportError::Kind failureOf(HTTPTransport& transport, const HTTPRequest& request,
                               std::stop_token stop = {}) {
    // Errors of other types, OperationCancelled among them, are not caught here and reach the
    // calling test.
    try {
        const auto response = transport.data(request, stop);
        ADD_FAILURE() << "expected a transport error, got status " << response.status;
    } catch (const TransportError& error) {
        return error.kind();
    }
    // Reached after an unexpected response. The failure is already recorded by then, so a test
    // that expects Kind::other cannot pass by accident.
    return TransportError::Kind::other;
}

}  // namespace

TEST(CurlTransport, SendsHeadersAndDecodesACompressedAnswer) {
    LoopbackServer server;
    std::mutex mutex;
    httplib::Headers seen;
    std::string sentEncoding;
    // The long run of spaces gives the server a body well worth compressing, while the "&" and the
    // quotes show that the text comes back unchanged.
    const std::string json = "[" + std::string(20000, ' ') + "{\"name\":\"Rock & Roll\"}]";
    server.routes().Get("/json", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen = req.headers;
        res.set_content(json, "application/json");
    });
    // The logger sees the response as it was sent, so it can tell which encoding the server chose.
    server.routes().set_logger([&](const httplib::Request&, const httplib::Response& res) {
        std::lock_guard lock(mutex);
        sentEncoding = res.get_header_value("Content-Encoding");
    });
    server.start();

    auto transport = trustingTransport();
    auto request = get(server.url("/json"));
    request.headers = {{"User-Agent", "Tolvane/1.0 (+https://example.org)"}, {"Accept", "application/json"}};
    const auto response = transport.data(request);
    // Stopped before the recorded values are read, because the logger may run after the client
    // already has its answer.
    server.stop();

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, json);
    std::lock_guard lock(mutex);
    const auto header = [&](const char* name) {
        const auto it = seen.find(name);
        return it == seen.end() ? std::string("<missing>") : it->second;
    };
    EXPECT_EQ(header("User-Agent"), "Tolvane/1.0 (+https://example.org)");
    EXPECT_EQ(header("Accept"), "application/json");
    // The request did not set this field, so the transport itself must have offered gzip.
    EXPECT_NE(header("Accept-Encoding").find("gzip"), std::string::npos);
    // Without a compressed answer, the equal body above would prove nothing about decoding.
    EXPECT_FALSE(sentEncoding.empty()) << "the server sent the answer uncompressed";
}

TEST(CurlTransport, AnErrorStatusIsAResponseWithItsBody) {
    LoopbackServer server;
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server.start();
    auto transport = trustingTransport();
    // An HTTP error status does not throw; callers have to look at status themselves.
    const auto response = transport.data(get(server.url("/missing")));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "not here");
}

TEST(CurlTransport, HeadIsNotRefusedForTheSizeOfTheBodyItAnnounces) {
    LoopbackServer server;
    server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(500000, 'x'), "application/octet-stream");
    });
    server.start();
    auto transport = trustingTransport();
    auto request = get(server.url("/big"));
    // The server answers HEAD through its GET route and announces 500000 bytes, far above the cap
    // of 1000. As no body follows, the cap must not reject the answer.
    request.method = "HEAD";
    request.maxBodyBytes = 1000;
    const auto response = transport.data(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
}

TEST(CurlTransport, RefusesAServerItCannotVerify) {
    LoopbackServer server;
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    // Built without the test authority's CA file, so the server's certificate has no known issuer
    // and the handshake has to fail.
    CurlTransport systemTrustOnly;
    EXPECT_EQ(failureOf(systemTrustOnly, get(server.url("/"))), TransportError::Kind::tls);
}

TEST(CurlTransport, ConnectionRefusedIsAConnectionFailure) {
    LoopbackServer server;
    server.start();
    const auto url = server.url("/");
    // Starting and then stopping the server yields an address where nothing listens any more.
    server.stop();
    auto transport = trustingTransport();
    EXPECT_EQ(failureOf(transport, get(url)), TransportError::Kind::connection);
}

TEST(CurlTransport, GivesUpOnAServerThatGoesSilent) {
    LoopbackServer server;
    // Accepts the request and never answers.
    server.routes().Get("/mute", [&](const httplib::Request&, httplib::Response& res) {
        server.stall();
        res.set_content("late", "text/plain");
    });
    // Sends the headers and the start of the body, then nothing.
    server.routes().Get("/trickle-stop", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            sink.write("[{\"a\":1}", 8);
            server.stall();
            sink.done();
            return true;
        });
    });
    server.start();
    auto transport = trustingTransport();
    // One path is silent before any byte of the answer, the other in the middle of the body; the
    // idle time-out has to catch both.
    for (const char* path : {"/mute", "/trickle-stop"}) {
        SCOPED_TRACE(path);
        auto request = get(server.url(path));
        request.idleTimeout = 1s;
        EXPECT_EQ(failureOf(transport, request), TransportError::Kind::timedOut);
    }
}

namespace {

// Serves "/slow": `pieces` of 10 bytes, one every 0.3 s.
void serveSlowly(LoopbackServer& server, int pieces) {
    server.routes().Get("/slow", [pieces](const httplib::Request&, httplib::Response& res) {
        // A type the server does not compress, so each piece leaves at once.
        res.set_chunked_content_provider("application/octet-stream",
                                         [pieces](size_t, httplib::DataSink& sink) {
                                             // is_writable() ends the loop early once the client
                                             // has gone, so a request that was cut off does not
                                             // keep the handler busy for all its pieces.
                                             for (int i = 0; i < pieces && sink.is_writable(); ++i) {
                                                 std::this_thread::sleep_for(300ms);
                                                 sink.write("0123456789", 10);
                                             }
                                             sink.done();
                                             return true;
                                         });
    });
    // The server is started here, so callers must not start it again and must add any further
    // route beforehand.
    server.start();
}

}  // namespace

TEST(CurlTransport, ASlowButSteadyAnswerIsNotCutOff) {
    LoopbackServer server;
    // About 2.4 s in all, never more than 0.3 s without data.
    serveSlowly(server, 8);
    auto transport = trustingTransport();
    auto request = get(server.url("/slow"));
    // The gaps of 0.3 s stay below this limit although the whole answer takes longer than 1 s. The
    // same holds for the connect time-out, which must stop counting once the connection stands.
    request.idleTimeout = 1s;
    request.connectTimeout = 1s;
    const auto response = transport.data(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), 80u);
}

TEST(CurlTransport, ATotalTimeOutCutsOffEvenASteadyAnswer) {
    LoopbackServer server;
    serveSlowly(server, 10);
    auto transport = trustingTransport();
    auto request = get(server.url("/slow"));
    // Ten pieces take about 3 s with gaps of 0.3 s, so the idle limit of 2 s is never reached and
    // the total limit of 1 s must be what ends the request.
    request.idleTimeout = 2s;
    request.totalTimeout = 1s;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(transport, request), TransportError::Kind::timedOut);
    // Well below the 3 s of the full answer, yet with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(CurlTransport, CapsTheBodyAsItArrives) {
    constexpr size_t cap = 100000;
    LoopbackServer server;
    // These answers carry their length in the headers, so an excess is known before the body
    // arrives.
    const auto sized = [](size_t bytes) {
        return [bytes](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(bytes, 'b'), "application/octet-stream");
        };
    };
    // Chunked answers announce no length, so the transport has to count the bytes as they come.
    const auto chunked = [](size_t bytes) {
        return [bytes](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [bytes](size_t, httplib::DataSink& sink) {
                    const std::string piece(1000, 'c');
                    // The last piece may be shorter: for cap + 1 = 100001 bytes, 100 pieces of
                    // 1000 are followed by one of a single byte. A failed write means the client
                    // has gone and ends the answer.
                    for (size_t sent = 0; sent < bytes; sent += piece.size())
                        if (!sink.write(piece.data(), std::min(piece.size(), bytes - sent))) return false;
                    sink.done();
                    return true;
                });
        };
    };
    server.routes().Get("/sized-at-cap", sized(cap));
    server.routes().Get("/sized-over", sized(cap + 1));
    server.routes().Get("/chunked-at-cap", chunked(cap));
    server.routes().Get("/chunked-over", chunked(cap + 1));
    server.routes().Get("/chunked-endless", chunked(50 * cap));
    // Compresses to a few hundred bytes; the cap counts what it decodes to.
    server.routes().Get("/compressed-over", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(4 * cap, 'z'), "text/plain");
    });
    server.start();

    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {"/sized-at-cap", true},  {"/sized-over", false},      {"/chunked-at-cap", true},
        {"/chunked-over", false}, {"/chunked-endless", false}, {"/compressed-over", false},
    };
    auto transport = trustingTransport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = get(server.url(c.path));
        request.maxBodyBytes = cap;
        // A body of exactly the cap is accepted, and one byte more is refused, whether the length
        // was announced or not.
        if (c.accepted) {
            const auto response = transport.data(request);
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body.size(), cap);
        } else {
            EXPECT_EQ(failureOf(transport, request), TransportError::Kind::bodyTooLarge);
        }
    }
}

TEST(CurlTransport, ABodySinkTakesTheBodyAsItArrivesWithinTheCap) {
    constexpr size_t size = 300000;
    std::string sent;
    // Counting text ("0,1,2,...") differs from place to place, so a lost, repeated or misplaced
    // piece would show in the comparison.
    for (size_t i = 0; sent.size() < size; ++i) sent += std::to_string(i) + ',';
    sent.resize(size);
    // Declared after what its handler reads, so a handler still answering a request the client
    // gave up is done before that goes.
    LoopbackServer server;
    server.routes().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            // 300000 bytes in steps of 7000 make 42 full pieces and a last one of 6000.
            for (size_t at = 0; at < sent.size(); at += 7000)
                if (!sink.write(sent.data() + at, std::min<size_t>(7000, sent.size() - at))) return false;
            sink.done();
            return true;
        });
    });
    server.start();
    auto transport = trustingTransport();

    std::string kept;
    int pieces = 0;
    auto request = get(server.url("/big"));
    request.maxBodyBytes = size;
    // Returning true asks for more. The view is copied at once, because the bytes it points to
    // need not outlive the call.
    request.bodySink = [&](std::string_view piece) {
        kept.append(piece);
        ++pieces;
        return true;
    };
    const auto response = transport.data(request);
    EXPECT_EQ(response.status, 200);
    // With a sink set, the body goes to the sink alone and is not kept in the response as well.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(kept, sent);
    EXPECT_GT(pieces, 1);

    kept.clear();
    // The cap also holds for a sink: one byte less than the body is refused, and the sink must not
    // have received the whole body by then.
    request.maxBodyBytes = size - 1;
    EXPECT_EQ(failureOf(transport, request), TransportError::Kind::bodyTooLarge);
    EXPECT_LT(kept.size(), size);

    request.maxBodyBytes = size;
    // A sink that returns false stops the transfer, and the request then fails as Kind::other.
    request.bodySink = [](std::string_view) { return false; };
    EXPECT_EQ(failureOf(transport, request), TransportError::Kind::other);
}

TEST(CurlTransport, FollowsRedirectsOnlyToHTTPS) {
    LoopbackServer plain(LoopbackServer::Scheme::http);
    std::atomic<int> plainHits = 0;
    plain.routes().Get("/target", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content("{\"plain\":true}", "application/json");
    });
    plain.start();

    LoopbackServer server;
    server.routes().Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
        // The address is built when the request comes in, which is after both servers have
        // started.
        res.set_redirect(server.url("/target"), 302);
    });
    server.routes().Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.url("/target"), 301);
    });
    server.routes().Get("/target", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"final\"");
        res.set_content("{\"secure\":true}", "application/json");
    });
    server.start();

    auto transport = trustingTransport();
    const auto followed = transport.data(get(server.url("/to-https")));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "{\"secure\":true}");
    // Only the final answer's fields and address are reported; the redirect's Location is not.
    EXPECT_EQ(followed.effectiveURL, server.url("/target"));
    ASSERT_NE(followed.header("etag"), nullptr);
    EXPECT_EQ(*followed.header("etag"), "\"final\"");
    EXPECT_EQ(followed.header("Location"), nullptr);

    EXPECT_EQ(failureOf(transport, get(server.url("/to-http"))), TransportError::Kind::redirectRefused);
    // The refusal has to come before the plain address is contacted, not after its answer is read.
    EXPECT_EQ(plainHits.load(), 0);
}

TEST(CurlTransport, TheRedirectRuleDecidesWhereARequestMayGo) {
    LoopbackServer plain(LoopbackServer::Scheme::http);
    LoopbackServer secure;
    std::atomic<int> plainTargetHits = 0;
    plain.routes().Get("/target", [&](const httplib::Request&, httplib::Response& res) {
        ++plainTargetHits;
        res.set_content("plain", "text/plain");
    });
    secure.routes().Get("/target", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    for (LoopbackServer* server : {&plain, &secure}) {
        // These handlers outlive the loop, so by reference they may use plain and secure but not
        // the loop variable server.
        server->routes().Get("/to-plain", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain.url("/target"), 302);
        });
        server->routes().Get("/to-plain-in-capitals", [&](const httplib::Request&, httplib::Response& res) {
            std::string target = plain.url("/target");
            // Replaces the four letters "http" at the start. Schemes are case-insensitive, so a
            // rule that compared them exactly would judge this address wrongly.
            target.replace(0, 4, "HTTP");
            res.set_redirect(target, 301);
        });
        server->routes().Get("/to-secure", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(secure.url("/target"), 307);
        });
        server->routes().Get("/to-secure-then-plain", [&](const httplib::Request&, httplib::Response& res) {
            // Makes a chain of two redirects: to the secure server first, and from there to the
            // plain one.
            res.set_redirect(secure.url("/to-plain"), 302);
        });
        server->routes().Get("/relative", [](const httplib::Request&, httplib::Response& res) {
            // A relative target keeps the scheme of the request, so the result depends on which
            // server was asked.
            res.set_redirect("/target", 302);
        });
    }
    plain.start();
    secure.start();

    struct Case {
        RedirectRule rule;
        bool startsSecure;
        const char* path;
        const char* body;  // null: refused
    };
    // httpsOnly looks at the target alone, so even a plain request may not be redirected to a
    // plain address. noDowngrade lets plain go to plain but refuses the step from https to http.
    // It judges each hop by the address that sent the redirect: in the last case the request
    // starts plain, moves to https and is refused on the way back.
    const Case cases[] = {
        {RedirectRule::httpsOnly, false, "/to-plain", nullptr},
        {RedirectRule::httpsOnly, false, "/to-secure", "secure"},
        {RedirectRule::httpsOnly, true, "/to-plain", nullptr},
        {RedirectRule::httpsOnly, true, "/to-secure", "secure"},
        {RedirectRule::httpsOnly, false, "/relative", nullptr},
        {RedirectRule::noDowngrade, false, "/to-plain", "plain"},
        {RedirectRule::noDowngrade, false, "/to-plain-in-capitals", "plain"},
        {RedirectRule::noDowngrade, false, "/to-secure", "secure"},
        {RedirectRule::noDowngrade, false, "/relative", "plain"},
        {RedirectRule::noDowngrade, true, "/relative", "secure"},
        {RedirectRule::noDowngrade, true, "/to-secure", "secure"},
        {RedirectRule::noDowngrade, true, "/to-plain", nullptr},
        {RedirectRule::noDowngrade, true, "/to-plain-in-capitals", nullptr},
        {RedirectRule::noDowngrade, false, "/to-secure-then-plain", nullptr},
    };
    auto transport = trustingTransport();
    for (const Case& c : cases) {
        const std::string url = (c.startsSecure ? secure : plain).url(c.path);
        SCOPED_TRACE(url + (c.rule == RedirectRule::httpsOnly ? " https only" : " no downgrade"));
        auto request = get(url);
        request.redirects = c.rule;
        // The counter runs on through all cases, so a refused one is checked against its value
        // just before the request.
        const int hitsBefore = plainTargetHits;
        if (c.body) {
            const auto response = transport.data(request);
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body, c.body);
        } else {
            EXPECT_EQ(failureOf(transport, request), TransportError::Kind::redirectRefused);
            EXPECT_EQ(plainTargetHits.load(), hitsBefore);
        }
    }
}

TEST(CurlTransport, CancellationIsReportedAsCancellation) {
    LoopbackServer server;
    std::atomic<int> hits = 0;
    server.routes().Get("/mute", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        server.stall();
        res.set_content("late", "text/plain");
    });
    server.start();
    auto transport = trustingTransport();
    auto request = get(server.url("/mute"));
    // Far longer than the test needs, so a time-out cannot end the request before the cancellation
    // does.
    request.idleTimeout = 60s;

    std::stop_source already;
    already.request_stop();
    // With a stop already requested, the call throws before anything reaches the server.
    EXPECT_THROW(transport.data(request, already.get_token()), OperationCancelled);
    EXPECT_EQ(hits.load(), 0);

    std::stop_source source;
    // Runs on another thread, so this one can cancel the request while it waits for the answer.
    auto result = std::async(std::launch::async, [&] { return transport.data(request, source.get_token()); });
    // Waits up to 1000 * 10 ms = 10 s for the handler to be entered, so that the stop hits a
    // request in progress.
    for (int i = 0; i < 1000 && hits.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    source.request_stop();
    EXPECT_THROW(result.get(), OperationCancelled);
}

TEST(CurlTransport, ServesSeveralThreadsAtOnce) {
    LoopbackServer server;
    server.routes().Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server.start();
    // A single transport is shared by all six workers, and its requests overlap.
    auto transport = trustingTransport();
    std::vector<std::future<bool>> workers;
    for (int t = 0; t < 6; ++t) {
        workers.push_back(std::async(std::launch::async, [&, t] {
            bool allRight = true;
            for (int i = 0; i < 5; ++i) {
                // Each number is used once, for example 302 for worker 3 in round 2, so an answer
                // delivered to the wrong thread cannot look right.
                const auto n = std::to_string(t * 100 + i);
                allRight = allRight && transport.data(get(server.url("/n/" + n))).body == n;
            }
            return allRight;
        }));
    }
    // get() also rethrows an exception from its worker, so a transport error fails the test too.
    for (auto& w : workers) EXPECT_TRUE(w.get());
}

// The hold is the process's: each test below ends it before it returns.
namespace {

// Answers "served" at /held and counts the requests that reached it.
struct HeldRoute {
    LoopbackServer server;
    std::atomic<int> hits = 0;

    HeldRoute() {
        // The handler keeps a pointer to this object, so a HeldRoute has to stay where it was
        // built for as long as its server runs.
        server.routes().Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("served", "text/plain");
        });
        server.start();
    }
    HTTPRequest request() { return get(server.url("/held")); }
};

}  // namespace

TEST(CurlTransport, AHeldRequestWaitsUntilTheLoadIsStarted) {
    HeldRoute route;
    auto transport = trustingTransport();

    // The 60 s are an upper limit that the test should never reach; loadAside() is meant to end
    // the hold long before.
    CurlTransport::holdLoadUntilAside(60s);
    auto result = std::async(std::launch::async, [&] { return transport.data(route.request()); });
    // The request is still waiting after 300 ms, and the zero hits below show that it waits before
    // it contacts the server.
    EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(route.hits.load(), 0);
    CurlTransport::loadAside();
    EXPECT_EQ(result.get().body, "served");
    EXPECT_EQ(route.hits.load(), 1);
}

TEST(CurlTransport, AHeldRequestThatIsCancelledEndsAtOnce) {
    HeldRoute route;
    auto transport = trustingTransport();

    CurlTransport::holdLoadUntilAside(60s);
    std::stop_source source;
    auto result =
        std::async(std::launch::async, [&] { return transport.data(route.request(), source.get_token()); });
    // Gives the request time to begin waiting, so the stop has to wake it rather than be noticed
    // on entry.
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout);
    source.request_stop();
    // The 10 s limit lies well below the 60 s hold, so a request that merely waited the hold out
    // would be caught here.
    EXPECT_EQ(result.wait_for(10s), std::future_status::ready) << "the cancelled request still waits";
    EXPECT_THROW(result.get(), OperationCancelled);
    EXPECT_EQ(route.hits.load(), 0);
    // The cancellation ended one request, not the hold, which would otherwise delay requests in
    // later tests.
    CurlTransport::loadAside();
}

TEST(CurlTransport, AHoldEndsByItselfWhenItsTimeIsUp) {
    HeldRoute route;
    auto transport = trustingTransport();

    // Taken before the hold begins, so the measured time cannot come out shorter than the hold
    // itself.
    const auto start = std::chrono::steady_clock::now();
    CurlTransport::holdLoadUntilAside(200ms);
    // Called on the test's own thread while nothing calls loadAside(), so it can return only
    // because the 200 ms have run out.
    EXPECT_EQ(transport.data(route.request()).body, "served");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    CurlTransport::loadAside();
}
