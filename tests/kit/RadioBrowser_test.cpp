/*
 * Checks the client's request loop, its ageing list of servers and the DNS discovery that fills
 * that list. Most tests build a harness of scripted resolver, scripted transport and hand-driven
 * clock, issue requests, and then compare the hosts asked and the order of the list. The default
 * body of the scripted transport is the host's own name, so a result also tells which server
 * answered. Hooks in the transport let other calls run in the middle of a request. Address
 * encoding and the deadline are also tried against a real loopback server.
 */
#include "kit/directory/RadioBrowser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <variant>

#include "LoopbackServer.h"
#include "LoopbackTransport.h"

using namespace tolvane;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

namespace {

std::string hostOf(const std::string& url) {
    const auto start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

// Answers each host as scripted; a host with no script answers 200 with its own name.
class FakeTransport : public HTTPTransport {
public:
    struct Answer {
        long status = 200;
        std::string body;
        // Called after the request has been recorded, so a host that fails this way still counts
        // as asked. The status beside it is then never returned.
        std::function<void()> fail;  // throws instead of answering
    };

    // Keyed by host name and filled in before the requests start; data() takes its lock only to
    // read it.
    std::map<std::string, Answer> answers;
    std::function<void(const HTTPRequest&)> whileWaiting;  // runs as if the network were busy

    HTTPResponse data(const HTTPRequest& request, std::stop_token) override {
        Answer answer;
        {
            // The lock ends with this block, before the hooks run. A hook may block for seconds
            // while another thread polls seen(), which needs the same mutex.
            std::lock_guard lock(mutex_);
            seen_.push_back(request);
            const auto it = answers.find(hostOf(request.url));
            answer = it != answers.end() ? it->second : Answer{200, hostOf(request.url), {}};
        }
        if (whileWaiting) whileWaiting(request);
        if (answer.fail) answer.fail();
        return {answer.status, answer.body};
    }

    // Returns a copy, so callers can walk through it while other threads add requests.
    std::vector<HTTPRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    Names hostsAsked() const {
        Names hosts;
        for (const auto& r : seen()) hosts.push_back(hostOf(r.url));
        return hosts;
    }

private:
    mutable std::mutex mutex_;
    std::vector<HTTPRequest> seen_;
};

class FakeResolver : public ServerResolver {
public:
    std::function<Names()> answer = [] { return Names{}; };
    std::atomic<int> calls = 0;
    Names resolve() override {
        // Counted before the answer runs, so a lookup that throws is counted as well.
        ++calls;
        return answer();
    }
};

struct Harness {
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Shared between the harness and the client's clock function, which holds its own pointer to
    // it. It is atomic so that time can be read and moved from different threads.
    std::shared_ptr<std::atomic<Date>> clock =
        std::make_shared<std::atomic<Date>>(Date(std::chrono::hours(1000)));
    // Declared last because its initialisers use the resolver, the transport and the clock above.
    RadioBrowserClient client{resolver,
                              transport,
                              "Tolvane/1.0 (+https://example.org)",
                              [](Names names) { return names; },
                              3600s,
                              [clock = clock] { return clock->load(); },
                              "all.example.org"};

    explicit Harness(Names servers = {"a.example.org", "b.example.org", "c.example.org"}) {
        // Set after the client has been constructed, which works because the client does not
        // resolve until its list is first needed.
        resolver->answer = [servers] { return servers; };
    }
    // Accepts negative steps too, which is how a clock that runs backwards is simulated.
    void advance(std::chrono::duration<double> by) {
        clock->store(clock->load() + std::chrono::duration_cast<std::chrono::microseconds>(by));
    }
};

RadioBrowserError::Case caseOf(const RadioBrowserError& e) {
    return e.errorCase();
}

void failWith503(FakeTransport& t, const std::string& host) {
    t.answers[host] = {503, "busy", {}};
}

}  // namespace

// --- The request loop ----------------------------------------------------------------------

TEST(RadioBrowserClient, RequestLoopMovesServersAndStopsWhereItShould) {
    using Fail = std::function<void()>;
    const Fail timeout = [] { throw TransportError(TransportError::Kind::timedOut, "timed out"); };
    const Fail unreadable = [] { throw RadioBrowserError::unreadable(); };
    const Fail cancelled = [] { throw OperationCancelled(); };
    // Marks the outcome of a cancelled request in the variant, as cancellation is neither a body
    // nor a directory error.
    struct Cancelled {};
    using Outcome = std::variant<std::string, RadioBrowserError, Cancelled>;
    struct Case {
        const char* name;
        Names servers;
        std::map<std::string, FakeTransport::Answer> answers;
        Outcome outcome;
        Names asked;
        Names listAfter;
    };
    // Server errors and transport failures demote the host and move on, a 2xx promotes it, and the
    // other outcomes here stop the walk with the list untouched. With A, B, C and a 503 from A,
    // demotion gives B, C, A, and promoting B keeps that order. When A and B both fail, two
    // demotions restore A, B, so the list looks unchanged although both were moved.
    const Case cases[] = {
        {"first server answers", {"A", "B"}, {{"A", {200, "a", {}}}}, std::string("a"), {"A"}, {"A", "B"}},
        {"503 then 200 demotes and promotes",
         {"A", "B", "C"},
         {{"A", {503, "", {}}}, {"B", {200, "b", {}}}},
         std::string("b"),
         {"A", "B"},
         {"B", "C", "A"}},
        {"any 2xx is success",
         {"A", "B"},
         {{"A", {500, "", {}}}, {"B", {204, "", {}}}},
         std::string(""),
         {"A", "B"},
         {"B", "A"}},
        {"429 stops at once",
         {"A", "B"},
         {{"A", {429, "", {}}}},
         RadioBrowserError::rateLimited(),
         {"A"},
         {"A", "B"}},
        {"404 stops at once",
         {"A", "B"},
         {{"A", {404, "", {}}}},
         RadioBrowserError::badStatus(404),
         {"A"},
         {"A", "B"}},
        {"a redirect status stops at once",
         {"A", "B"},
         {{"A", {304, "", {}}}},
         RadioBrowserError::badStatus(304),
         {"A"},
         {"A", "B"}},
        {"499 is a client error",
         {"A", "B"},
         {{"A", {499, "", {}}}},
         RadioBrowserError::badStatus(499),
         {"A"},
         {"A", "B"}},
        {"a single failing server stays",
         {"A"},
         {{"A", {500, "", {}}}},
         RadioBrowserError::allServersFailed(),
         {"A"},
         {"A"}},
        {"every server fails",
         {"A", "B"},
         {{"A", {0, "", timeout}}, {"B", {502, "", {}}}},
         RadioBrowserError::allServersFailed(),
         {"A", "B"},
         {"A", "B"}},
        {"transport failure demotes and goes on",
         {"A", "B"},
         {{"A", {0, "", timeout}}, {"B", {200, "b", {}}}},
         std::string("b"),
         {"A", "B"},
         {"B", "A"}},
        {"a directory error from the transport passes through",
         {"A", "B"},
         {{"A", {0, "", unreadable}}},
         RadioBrowserError::unreadable(),
         {"A"},
         {"A", "B"}},
        {"cancellation ends the request and demotes nobody",
         {"A", "B"},
         {{"A", {0, "", cancelled}}},
         Cancelled{},
         {"A"},
         {"A", "B"}},
        {"promotion removes every copy",
         {"A", "B", "A"},
         {{"A", {200, "a", {}}}},
         std::string("a"),
         {"A"},
         {"A", "B"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.servers);
        h.transport->answers = c.answers;
        Outcome got = std::string("<nothing>");
        // Only the two expected exception types are caught. Anything else escapes and makes the
        // test fail.
        try {
            got = h.client.request("/json/stats");
        } catch (const RadioBrowserError& e) {
            got = e;
        } catch (const OperationCancelled&) {
            got = Cancelled{};
        }
        if (const auto* body = std::get_if<std::string>(&c.outcome)) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            EXPECT_EQ(std::get<std::string>(got), *body);
        } else if (const auto* error = std::get_if<RadioBrowserError>(&c.outcome)) {
            ASSERT_TRUE(std::holds_alternative<RadioBrowserError>(got)) << "index " << got.index();
            EXPECT_EQ(caseOf(std::get<RadioBrowserError>(got)), caseOf(*error));
            EXPECT_TRUE(std::get<RadioBrowserError>(got) == *error);
        } else {
            EXPECT_TRUE(std::holds_alternative<Cancelled>(got)) << "index " << got.index();
        }
        EXPECT_EQ(h.transport->hostsAsked(), c.asked);
        // The clock has not moved since the request, so this returns the learnt order rather than
        // a newly resolved list.
        EXPECT_EQ(h.client.serverList(), c.listAfter);
    }
}

TEST(RadioBrowserClient, AnswersActOnTheListAsItIsWhenTheyArrive) {
    Harness h({"A", "B"});
    h.transport->answers["A"] = {500, "", {}};
    bool replaced = false;
    // Runs inside the first request, after the client has picked A but before it learns of the
    // failure. The flag keeps the second request from moving the clock and ageing the new list.
    h.transport->whileWaiting = [&](const HTTPRequest&) {
        if (replaced) return;
        replaced = true;
        // Meanwhile the list goes stale and another call resolves a different one.
        h.resolver->answer = [] { return Names{"C", "D"}; };
        h.advance(2h);
        // Asking for the list here makes the replacement happen now, so that the demotion of A and
        // the promotion of B both meet C, D.
        EXPECT_EQ(h.client.serverList(), (Names{"C", "D"}));
    };
    EXPECT_EQ(h.client.request("/x"), "B");  // the walk keeps the list it took
    EXPECT_EQ(h.transport->hostsAsked(), (Names{"A", "B"}));
    // A was not in the new list, so its demotion changed nothing; B went to the front.
    EXPECT_EQ(h.client.serverList(), (Names{"B", "C", "D"}));
}

TEST(RadioBrowserClient, BuildsTheAddressAndHeadersOfEveryAttempt) {
    Harness h({"a.example.org", "b.example.org"});
    // The first call needs two attempts and leaves b in front, so the next two calls take one
    // each. That makes the four requests expected below, and the first two must carry the same
    // query.
    failWith503(*h.transport, "a.example.org");
    h.client.request("/json/stations/search",
                     {{"name", "AAC+ Rock & Roll=#1 ü/?"}, {"limit", "100"}, {"order", "clickcount"}});
    h.client.request("/json/url/9617a958-0601-11e8-ae97-52543be04c81");
    // Reserved characters in a path are escaped. The last percent sign has no hex digits after it,
    // so it is no existing escape and becomes %25.
    h.client.request("/json/vote/a b?c#d%");

    const auto seen = h.transport->seen();
    ASSERT_EQ(seen.size(), 4u);
    // The plus sign has to be sent as %2B, because many servers read a bare plus in a query as a
    // space.
    EXPECT_EQ(seen[0].url,
              "https://a.example.org/json/stations/search"
              "?name=AAC%2B%20Rock%20%26%20Roll%3D%231%20%C3%BC%2F%3F&limit=100&order=clickcount");
    EXPECT_EQ(seen[1].url,
              "https://b.example.org/json/stations/search"
              "?name=AAC%2B%20Rock%20%26%20Roll%3D%231%20%C3%BC%2F%3F&limit=100&order=clickcount");
    EXPECT_EQ(seen[2].url, "https://b.example.org/json/url/9617a958-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(seen[3].url, "https://b.example.org/json/vote/a%20b%3Fc%23d%25");
    for (const auto& r : seen) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.headers,
                  (std::vector<std::pair<std::string, std::string>>{
                      {"User-Agent", "Tolvane/1.0 (+https://example.org)"}, {"Accept", "application/json"}}));
        // Checked on every request, so a retry gets the same time limits as the first attempt.
        EXPECT_EQ(r.idleTimeout, 20s);
        EXPECT_EQ(r.connectTimeout, 20s);
    }
}

TEST(RadioBrowserClient, AnAddressThatCannotBeBuiltIsUnreadableAtOnce) {
    struct Case {
        const char* name;
        Names servers;
        std::string path;
    };
    // In the second case b.example.org would give a valid address, yet it is not tried: an address
    // that cannot be built ends the call instead of moving to the next server.
    const Case cases[] = {
        {"path without leading slash", {"a.example.org", "b.example.org"}, "json/stats"},
        {"host that is not a plain host name", {"a.example.org/evil?", "b.example.org"}, "/json/stats"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.servers);
        try {
            h.client.request(c.path);
            // Reached only if the request returned normally, which would otherwise let the test
            // pass without any check.
            ADD_FAILURE() << "expected unreadable";
        } catch (const RadioBrowserError& e) {
            EXPECT_EQ(e, RadioBrowserError::unreadable());
        }
        EXPECT_TRUE(h.transport->seen().empty());
    }
}

TEST(RadioBrowserClient, QueryValuesReachARealServerIntact) {
    tolvane::testing::LoopbackServer server;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> params;
    std::string userAgent, accept;
    server.routes().Get("/json/stations/search", [&](const httplib::Request& req, httplib::Response& res) {
        // The handler runs on a server thread. The test reads these variables without the lock,
        // but only after the server has been stopped.
        std::lock_guard lock(mutex);
        for (const auto& [k, v] : req.params) params.emplace_back(k, v);
        userAgent = req.get_header_value("User-Agent");
        accept = req.get_header_value("Accept");
        res.set_content("[]", "application/json");
    });
    server.start();
    auto transport = std::make_shared<tolvane::testing::LoopbackTransport>(server);
    auto resolver = std::make_shared<FakeResolver>();
    resolver->answer = [] { return Names{"de1.api.radio-browser.info"}; };
    // The real shuffle is harmless here, as a list of one name has only one order.
    RadioBrowserClient client(resolver, transport, "Tolvane/1.0 (+https://example.org)",
                              RadioBrowserClient::randomShuffle(), 3600s, tolvane::now,
                              "all.api.radio-browser.info");

    EXPECT_EQ(
        client.request("/json/stations/search", {{"name", "Rock & Roll"}, {"codec", "AAC+"}, {"q", "a=b#c"}}),
        "[]");
    server.stop();
    EXPECT_EQ(transport->hostsAsked(), Names{"de1.api.radio-browser.info"});
    // Sorting makes the comparison independent of the order in which the server library stores the
    // parameters.
    std::sort(params.begin(), params.end());
    EXPECT_EQ(params, (std::vector<std::pair<std::string, std::string>>{
                          {"codec", "AAC+"}, {"name", "Rock & Roll"}, {"q", "a=b#c"}}));
    EXPECT_EQ(userAgent, "Tolvane/1.0 (+https://example.org)");
    EXPECT_EQ(accept, "application/json");
}

TEST(RadioBrowserClient, AServerThatTricklesPastTheDeadlineFailsAndTheNextServerAnswers) {
    tolvane::testing::LoopbackServer server;
    std::atomic<int> requests = 0;
    server.routes().Get("/json/stats", [&](const httplib::Request&, httplib::Response& res) {
        // The first request sees 0 and gets the slow answer; the retry sees 1 and is answered at
        // once.
        if (requests++ > 0) {
            res.set_content("{}", "application/json");
            return;
        }
        // Two bytes a second never look idle; given up after half a minute.
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            // Sixty rounds of one second would take a minute. A failed write or a true result from
            // stall ends the response early by returning false, so the handler does not run on to
            // the end.
            for (int i = 0; i < 60; ++i)
                if (!sink.write("  ", 2) || server.stall(1s)) return false;
            sink.write("late", 4);
            sink.done();
            return true;
        });
    });
    server.start();
    auto transport = std::make_shared<tolvane::testing::LoopbackTransport>(server);
    auto resolver = std::make_shared<FakeResolver>();
    resolver->answer = [] { return Names{"a.example.org", "b.example.org"}; };
    // The final 2s is the deadline. Data keeps arriving each second, so only a limit on the total
    // time, not one on idle time, can end the first attempt.
    RadioBrowserClient client(
        resolver, transport, "Tolvane/1.0 (+https://example.org)", [](Names names) { return names; }, 3600s,
        tolvane::now, "all.example.org", 2s);

    EXPECT_EQ(client.request("/json/stats"), "{}");
    EXPECT_EQ(transport->hostsAsked(), (Names{"a.example.org", "b.example.org"}));
    // Running out of time is treated like other server failures: the slow host went to the end and
    // the one that answered to the front.
    EXPECT_EQ(client.serverList(), (Names{"b.example.org", "a.example.org"}));
    server.stop();
}

TEST(RadioBrowserClient, AddressWithoutQueryHasNoQuestionMark) {
    EXPECT_EQ(RadioBrowserClient::requestURL("de1.api.radio-browser.info", "/json/stats", {}),
              "https://de1.api.radio-browser.info/json/stats");
    // Parameters stay in the order given, b before a, and are not sorted by name.
    EXPECT_EQ(RadioBrowserClient::requestURL("de1.api.radio-browser.info", "/s", {{"b", "2"}, {"a", "1"}}),
              "https://de1.api.radio-browser.info/s?b=2&a=1");
}

// --- The server list -----------------------------------------------------------------------

TEST(RadioBrowserClient, ResolvesOnFirstUseAndAgainOnlyAfterTheLifetime) {
    Harness h({"A", "B"});
    EXPECT_EQ(h.resolver->calls.load(), 0);  // constructing does no network work
    h.client.request("/x");
    EXPECT_EQ(h.resolver->calls.load(), 1);
    // Gives the list an order that the resolver would not return. As long as B, A comes back the
    // list was kept; a new lookup would show A, B.
    h.client.demote("A");
    h.advance(3600s);  // exactly the lifetime is still fresh
    EXPECT_EQ(h.client.serverList(), (Names{"B", "A"}));
    h.advance(-7200s);  // a clock that went backwards counts as fresh
    h.client.request("/x");
    EXPECT_EQ(h.resolver->calls.load(), 1);

    // The clock stood one lifetime before the moment of resolving, so this step makes the list
    // 3600 s and 1 ms old, just past the limit.
    h.advance(7200s + 1ms);
    h.resolver->answer = [] { return Names{"C", "A", "B"}; };
    EXPECT_EQ(h.client.serverList(), (Names{"C", "A", "B"}));  // the learnt order is dropped
    EXPECT_EQ(h.resolver->calls.load(), 2);
}

TEST(RadioBrowserClient, AResolverThatFindsNothingGivesTheDNSNameForAWholeLifetime) {
    // An empty result, an unknown host and any other standard exception must all end in the same
    // fallback.
    const std::function<Names()> answers[] = {
        [] { return Names{}; },
        []() -> Names { throw HostNotFound("all.example.org"); },
        []() -> Names { throw std::runtime_error("resolver broke"); },
    };
    for (const auto& answer : answers) {
        Harness h;
        h.resolver->answer = answer;
        EXPECT_EQ(h.client.serverList(), Names{"all.example.org"});
        EXPECT_EQ(h.client.request("/x"), "all.example.org");
        // At 3599 s the fallback is still in use, and the 2 s added below bring it to 3601 s.
        // Until then the resolver is not asked again, so a failing lookup is not repeated for
        // every request.
        h.advance(3599s);
        EXPECT_EQ(h.client.serverList(), Names{"all.example.org"});
        EXPECT_EQ(h.resolver->calls.load(), 1);
        h.advance(2s);
        h.client.serverList();
        EXPECT_EQ(h.resolver->calls.load(), 2);
    }
}

TEST(RadioBrowserClient, AResolvedListIsShuffled) {
    auto resolver = std::make_shared<FakeResolver>();
    resolver->answer = [] { return Names{"A", "B", "C"}; };
    // Reversing stands in for the shuffle, so its effect is predictable: A, B, C must come out as
    // C, B, A.
    RadioBrowserClient client(
        resolver, std::make_shared<FakeTransport>(), "ua",
        [](Names n) { return Names(n.rbegin(), n.rend()); }, 3600s, tolvane::now, "all");
    EXPECT_EQ(client.serverList(), (Names{"C", "B", "A"}));

    const auto shuffle = RadioBrowserClient::randomShuffle();
    Names many;
    for (int i = 0; i < 50; ++i) many.push_back(std::to_string(i));
    auto shuffled = shuffle(many);
    EXPECT_NE(shuffled, many);  // one chance in 50! of a false alarm
    // Comparing both lists sorted shows that the shuffle only reorders: no name is lost, added or
    // doubled.
    std::sort(shuffled.begin(), shuffled.end());
    std::sort(many.begin(), many.end());
    EXPECT_EQ(shuffled, many);
}

TEST(RadioBrowserClient, DemoteMovesTheFirstCopyToTheEndOfALongerList) {
    struct Case {
        Names servers;
        const char* host;
        Names after;
    };
    // In A, B, A only the first copy moves, which gives B, A, A; promotion, by contrast, removes
    // every copy. An unknown host leaves the list alone, and so does a list of one.
    const Case cases[] = {
        {{"A"}, "A", {"A"}},
        {{"A", "B", "C"}, "A", {"B", "C", "A"}},
        {{"A", "B", "A"}, "A", {"B", "A", "A"}},
        {{"A", "B"}, "X", {"A", "B"}},
    };
    for (const auto& c : cases) {
        Harness h(c.servers);
        // Resolves the list first, so that demote has names to move.
        h.client.serverList();
        h.client.demote(c.host);
        EXPECT_EQ(h.client.serverList(), c.after) << c.host;
    }
}

TEST(RadioBrowserClient, NoLockIsHeldWhileARequestWaitsForTheNetwork) {
    Harness h({"A", "B"});
    std::promise<void> otherFinished;
    auto finished = otherFinished.get_future();
    std::atomic<bool> overlapped = false;
    h.transport->whileWaiting = [&](const HTTPRequest& r) {
        // Waits inside the transport until the other thread is done. If the client held a lock
        // here, the fast thread would be stuck, the wait would time out after 10 s and overlapped
        // would stay false instead of the test hanging.
        if (r.url.ends_with("/slow")) overlapped = finished.wait_for(10s) == std::future_status::ready;
    };
    // Must start on its own thread at once. A deferred task would first run in slow.get(), while
    // fast.get(), called earlier, would wait for ever for a request to appear.
    auto slow = std::async(std::launch::async, [&] { return h.client.request("/slow"); });
    auto fast = std::async(std::launch::async, [&] {
        // Waits until the slow request is inside the transport.
        while (h.transport->seen().empty()) std::this_thread::sleep_for(1ms);
        auto body = h.client.request("/fast");
        h.client.demote("A");
        // Signalled only after the demotion, so the slow request finishes later and its promotion
        // of A is the last change: A, B becomes B, A and then A, B again.
        otherFinished.set_value();
        return body;
    });
    EXPECT_EQ(fast.get(), "A");
    EXPECT_EQ(slow.get(), "A");
    EXPECT_TRUE(overlapped.load());
    EXPECT_EQ(h.client.serverList(), (Names{"A", "B"}));  // demoted by one, promoted by the other
}

TEST(RadioBrowserClient, DefaultUserAgentNamesTheProductPage) {
    DirectorySettings settings;
    settings.productPageURL = "https://tolvane.example/app";
    EXPECT_EQ(RadioBrowserClient::defaultUserAgent(settings), "Tolvane/1.0 (+https://tolvane.example/app)");
}

// --- Server discovery ----------------------------------------------------------------------

TEST(DNSServerResolver, KeepsOnlyPlainHostNamesUnderTheDomain) {
    const std::string domain = "api.radio-browser.info";
    struct Case {
        const char* name;
        Names reverse;
        Names kept;
    };
    // A name is kept if, after one final dot is dropped, it has at least one label before a dot
    // and the domain. So evilapi.radio-browser.info is refused although its text ends in the
    // domain. Names are put into addresses unescaped, which is why the characters matter: in
    // evil.example/x.api.radio-browser.info the host would end at the slash. Capitals are kept as
    // they are.
    const Case cases[] = {
        {"final dot dropped", {"de1.api.radio-browser.info."}, {"de1.api.radio-browser.info"}},
        {"each name once, in order",
         {"fi1.api.radio-browser.info", "de1.api.radio-browser.info.", "fi1.api.radio-browser.info"},
         {"fi1.api.radio-browser.info", "de1.api.radio-browser.info"}},
        {"deeper labels and capitals",
         {"Node-2.EU.api.radio-browser.info"},
         {"Node-2.EU.api.radio-browser.info"}},
        {"the bare domain", {"api.radio-browser.info", ".api.radio-browser.info."}, {}},
        {"another domain",
         {"evilapi.radio-browser.info", "de1.api.radio-browser.info.evil.example", "de1.example.org"},
         {}},
        {"characters that could change the address",
         {"evil.example/x.api.radio-browser.info", "evil.example?.api.radio-browser.info",
          "user@evil.example.api.radio-browser.info", "evil.example:444.api.radio-browser.info",
          "a b.api.radio-browser.info", "a_b.api.radio-browser.info", "a..api.radio-browser.info",
          "\xC3\xBC.api.radio-browser.info", "a\tb.api.radio-browser.info"},
         {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DNSServerResolver::serverNames(c.reverse, domain), c.kept);
    }
}

TEST(DNSServerResolver, LooksUpLocalhost) {
    // Relies on the machine's own name lookup mapping localhost to an address and back to the same
    // name.
    const auto reverse = DNSServerResolver::reverseNames("localhost");
    EXPECT_NE(std::find(reverse.begin(), reverse.end(), "localhost"), reverse.end());

    DirectorySettings settings;
    // With the same value for the name to look up and the domain, the reverse name found is the
    // bare domain, which the filter drops. This gives an empty result without leaving the machine.
    settings.directoryDNSName = "localhost";
    settings.directoryDomain = "localhost";
    DNSServerResolver resolver(settings);
    EXPECT_EQ(resolver.lookUp("localhost"), Names{});  // the bare domain is no server
    EXPECT_EQ(resolver.resolve(), Names{});

    // The client then falls back to the DNS name itself.
    RadioBrowserClient client(std::make_shared<DNSServerResolver>(settings),
                              std::make_shared<FakeTransport>(), "ua", RadioBrowserClient::randomShuffle(),
                              3600s, tolvane::now, settings.directoryDNSName);
    // Only the list is requested, so the fake transport is never called.
    EXPECT_EQ(client.serverList(), Names{"localhost"});
}
