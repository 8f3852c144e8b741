/*
 * Checks the directory client one operation at a time: station lists, lookup by identifier, click,
 * vote, and how identifiers become part of an address. Table-driven tests set one fixed body on an
 * in-memory transport, call the client and compare the result or the thrown error. Tests that care
 * about what goes over the wire use a loopback directory instead, which answers by path or script
 * and records the requests it saw. In both setups the answer must be in place before the client
 * call that needs it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <iterator>
#include <variant>

#include "LoopbackDirectory.h"
#include "kit/directory/RadioBrowser.h"

using namespace tolvane;
using tolvane::testing::errorOf;
using tolvane::testing::LoopbackDirectory;
using tolvane::testing::readTestData;
using Names = std::vector<std::string>;

namespace {

// Answers every request with one scripted response and keeps the addresses asked for.
class FixedTransport : public HTTPTransport {
public:
    // Read afresh at every request, so a test may set it after the client has been built around
    // this transport.
    HTTPResponse answer{200, ""};
    Names urls;

    HTTPResponse data(const HTTPRequest& request, std::stop_token) override {
        // Recorded before the answer is returned. An empty list therefore proves that the client
        // gave up before it reached the transport.
        urls.push_back(request.url);
        return answer;
    }
};

class OneServer : public ServerResolver {
public:
    // With a single server there is no second one to turn to, so the outcome depends on the one
    // scripted answer alone.
    Names resolve() override { return {"a.example.org"}; }
};

// The transport is declared before the client because members are initialised in declaration order
// and the client's initialiser uses it.
struct FakeDirectory {
    std::shared_ptr<FixedTransport> transport = std::make_shared<FixedTransport>();
    // The shuffle returns its input and the clock stands still at 1000 hours, so the one-hour
    // lifetime of the server list never runs out during a test.
    RadioBrowserClient client{std::make_shared<OneServer>(),
                              transport,
                              "Tolvane/1.0 (+https://example.org)",
                              [](Names names) { return names; },
                              std::chrono::hours(1),
                              [] { return Date(std::chrono::hours(1000)); },
                              "all.example.org"};
};

Names idsOf(const std::vector<Station>& stations) {
    Names ids;
    for (const auto& s : stations) ids.push_back(s.id);
    return ids;
}

// Reads the expected identifiers straight from the JSON in file order, without the client's
// decoder. An entry that lacks the key makes at() throw, so a damaged data file fails the test
// rather than shortening the expectation.
Names idsInFile(const std::string& name) {
    Names ids;
    for (const auto& station : nlohmann::json::parse(readTestData(name)))
        ids.push_back(station.at("stationuuid").get<std::string>());
    return ids;
}

}  // namespace

// --- Station lists --------------------------------------------------------------------------

TEST(RadioBrowserEndpoints, SearchAnswerOf402StationsDecodesInFullAndTheQueryArrivesInOrder) {
    LoopbackDirectory directory;
    directory.answer("/json/stations/search", {200, readTestData("stations_search_countrycode_be.json")});

    // The limit equals the number of stations in the file. An answer longer than the limit is
    // refused, so 402 is the smallest limit that lets this one through.
    const auto found = directory.client().searchStations("Rock & Roll = 100% live", 402);
    ASSERT_EQ(found.size(), 402u);
    EXPECT_EQ(idsOf(found), idsInFile("stations_search_countrycode_be.json"));
    EXPECT_EQ(found.front().name, "' t Is Vloms Affligem, be");

    // The top list comes from the same search path, only without a name. Here 402 stations answer
    // a limit of 10000, since fewer than asked for is acceptable.
    const auto top = directory.client().topStations(10'000);
    EXPECT_EQ(top.size(), 402u);

    const auto seen = directory.requests("/json/stations/search");
    ASSERT_EQ(seen.size(), 2u);
    // The order is checked on the raw target because the params multimap sorts by key and no
    // longer shows how the names were sent.
    EXPECT_EQ(LoopbackDirectory::queryNames(seen[0].target),
              (Names{"name", "limit", "order", "reverse", "hidebroken"}));
    EXPECT_EQ(LoopbackDirectory::queryNames(seen[1].target),
              (Names{"limit", "order", "reverse", "hidebroken"}));
    // These are the decoded values. The name holds a space, an ampersand, an equals sign and a
    // percent sign, which would split or garble the query if they were sent unescaped.
    const std::multimap<std::string, std::string> search = {{"name", "Rock & Roll = 100% live"},
                                                            {"limit", "402"},
                                                            {"order", "clickcount"},
                                                            {"reverse", "true"},
                                                            {"hidebroken", "true"}};
    EXPECT_EQ(seen[0].params, search);
    const std::multimap<std::string, std::string> topQuery = {
        {"limit", "10000"}, {"order", "clickcount"}, {"reverse", "true"}, {"hidebroken", "true"}};
    EXPECT_EQ(seen[1].params, topQuery);
}

TEST(RadioBrowserEndpoints, StationListAnswersThatAreNotAnArrayAreUnreadable) {
    struct Case {
        const char* name;
        std::string body;
        // Names means the call succeeds with exactly these identifiers; an error means the call
        // must throw an equal one.
        std::variant<Names, RadioBrowserError> outcome;
    };
    const Case cases[] = {
        {"an object instead of an array", R"({"stations":[]})", RadioBrowserError::unreadable()},
        {"not JSON", "<html>busy</html>", RadioBrowserError::unreadable()},
        {"an empty body", "", RadioBrowserError::unreadable()},
        {"an empty array", "[]", Names{}},
        {"an element without identifier is dropped",
         R"([{"name":"no id"},{"stationuuid":"96062a7b-0601-11e8-ae97-52543be04c81","name":"kept"}])",
         Names{"96062a7b-0601-11e8-ae97-52543be04c81"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 is the top list, 1 the search and 2 the lookup by identifier. All three must treat a
        // malformed list alike.
        for (int operation = 0; operation < 3; ++operation) {
            FakeDirectory fake;
            fake.transport->answer = {200, c.body};
            Names got;
            const auto error = errorOf([&] {
                // The lookup asks for two identifiers because the longest body in the table has
                // two elements. That keeps the case about the missing identifier clear of the rule
                // against more stations than asked for.
                got = idsOf(operation == 0 ? fake.client.topStations(5)
                            : operation == 1
                                ? fake.client.searchStations("x", 5)
                                : fake.client.stationsByUUID({"96062a7b-0601-11e8-ae97-52543be04c81",
                                                              "00000000-0000-0000-0000-000000000000"}));
            });
            if (const auto* ids = std::get_if<Names>(&c.outcome)) {
                EXPECT_FALSE(error) << "operation " << operation;
                EXPECT_EQ(got, *ids) << "operation " << operation;
            } else {
                EXPECT_EQ(error, std::get<RadioBrowserError>(c.outcome)) << "operation " << operation;
            }
        }
    }
}

TEST(RadioBrowserEndpoints, AnAnswerWithMoreStationsThanAskedForIsUnreadable) {
    const auto stations = nlohmann::json::parse(readTestData("stations_topclick_off0_lim128.json"));
    // Cuts the first count stations out of the data file. The iterator arithmetic is unchecked, so
    // count must not exceed the number of stations there; the largest used is 128.
    const auto firstOf = [&](size_t count) {
        return nlohmann::json(std::vector<nlohmann::json>(stations.begin(), stations.begin() + long(count)))
            .dump();
    };
    struct Case {
        size_t asked;
        size_t answered;
    };
    for (const Case c :
         {Case{5, 5}, Case{5, 6}, Case{5, 128}, Case{1, 1}, Case{1, 2}, Case{0, 0}, Case{0, 1}}) {
        SCOPED_TRACE(std::to_string(c.asked) + " asked, " + std::to_string(c.answered) + " answered");
        // The limit is inclusive: 5 answered for 5 asked is readable, 6 for 5 is not, and neither
        // is 1 for 0.
        const bool readable = c.answered <= c.asked;
        for (int operation = 0; operation < 3; ++operation) {
            FakeDirectory fake;
            fake.transport->answer = {200, firstOf(c.answered)};
            // Copies of one identifier are enough, because for the lookup the number of
            // identifiers plays the part of the limit.
            const Names ids(c.asked, "96062a7b-0601-11e8-ae97-52543be04c81");
            size_t got = 0;
            const auto error = errorOf([&] {
                got = (operation == 0   ? fake.client.topStations(int64_t(c.asked))
                       : operation == 1 ? fake.client.searchStations("x", int64_t(c.asked))
                                        : fake.client.stationsByUUID(ids))
                          .size();
            });
            // An empty identifier list sends no request, so in the case of 0 asked and 1 answered
            // the surplus station is never seen and there is no error to expect.
            if (operation == 2 && c.asked == 0) continue;  // asks nothing
            if (readable) {
                EXPECT_FALSE(error) << "operation " << operation;
                EXPECT_EQ(got, c.answered) << "operation " << operation;
            } else {
                EXPECT_EQ(error, RadioBrowserError::unreadable()) << "operation " << operation;
            }
        }
    }
}

TEST(RadioBrowserEndpoints, TenThousandRealStationsFitTheAnswerCapAndALargerBodyFailsTheServer) {
    std::ifstream in(std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json", std::ios::binary);
    const std::string tenThousand{std::istreambuf_iterator<char>(in), {}};
    // Also stops the test when the file could not be opened, since the string would then be empty
    // and the later checks would say nothing about size.
    ASSERT_GT(tenThousand.size(), 10'000'000u);
    // Blank space inside an empty array: nothing to decode, only bytes to hold.
    const std::string atCap = "[" + std::string(RadioBrowserClient::maxAnswerBytes - 2, ' ') + "]";
    // The two brackets count towards the size: maxAnswerBytes - 2 blanks give a body of exactly
    // the cap, and one more blank goes a single byte over it.
    const std::string pastCap = "[" + std::string(RadioBrowserClient::maxAnswerBytes - 1, ' ') + "]";

    tolvane::testing::LoopbackServer server;
    // The handler runs on a server thread while the test switches bodies between calls, hence the
    // atomic pointer. The strings are declared before the server and so outlive it.
    std::atomic<const std::string*> body = &tenThousand;
    // Sent as it is: compressing megabytes for every request would only slow the test server.
    server.routes().Get("/json/stations/search", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(*body.load(), "application/octet-stream");
    });
    server.start();
    RadioBrowserClient client(
        std::make_shared<OneServer>(), std::make_shared<tolvane::testing::LoopbackTransport>(server),
        "Tolvane/1.0 (+https://example.org)", [](Names names) { return names; }, std::chrono::hours(1),
        tolvane::now, "all.example.org");

    EXPECT_EQ(client.topStations(10'000).size(), 10'000u);
    body = &atCap;
    EXPECT_EQ(client.topStations(10'000).size(), 0u);
    body = &pastCap;
    // A body over the cap counts as a failure of the server, not as an unreadable answer. The list
    // holds one server, so its failure means that all have failed.
    EXPECT_EQ(errorOf([&] { client.topStations(10'000); }), RadioBrowserError::allServersFailed());
    server.stop();
}

// --- Stations by identifier ----------------------------------------------------------------

TEST(RadioBrowserEndpoints, StationsByUUIDAsksInBatchesOfAHundredInOrder) {
    LoopbackDirectory directory;
    directory.addStations(readTestData("stations_search_countrycode_be.json"));
    const Names all = idsInFile("stations_search_countrycode_be.json");

    struct Case {
        size_t count;
        std::vector<size_t> batchSizes;
    };
    // A batch is filled to 100 before the next one starts, so 101 becomes 100 and 1, and 250
    // becomes 100, 100 and 50. No identifiers means no request at all.
    const Case cases[] = {{0, {}}, {1, {1}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}};
    // The directory keeps its record across the cases, so this holds how many requests came before
    // the current one and serves as the index of its first batch.
    size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Start past the identifiers of the case before, so that every case asks for others.
        const Names ids(all.begin() + 150 - static_cast<long>(c.count / 2),
                        all.begin() + 150 - static_cast<long>(c.count / 2) + static_cast<long>(c.count));
        const auto stations = directory.client().stationsByUUID(ids);
        EXPECT_EQ(idsOf(stations), ids);

        const auto seen = directory.requests("/json/stations/byuuid");
        ASSERT_EQ(seen.size(), asked + c.batchSizes.size());
        size_t start = 0;
        for (size_t b = 0; b < c.batchSizes.size(); ++b) {
            const auto& request = seen[asked + b];
            // The batch must travel in one parameter. The lookup below dereferences the result of
            // find without a check, so it relies on that parameter being uuids.
            ASSERT_EQ(request.params.size(), 1u);
            std::string expected;
            // A comma goes before each identifier except the first of its batch. For 101
            // identifiers the second batch is ids[100] alone, with no comma.
            for (size_t i = start; i < start + c.batchSizes[b]; ++i)
                expected.append(i > start ? "," : "").append(ids[i]);
            EXPECT_EQ(request.params.find("uuids")->second, expected) << "batch " << b;
            start += c.batchSizes[b];
        }
        asked = seen.size();
    }
}

TEST(RadioBrowserEndpoints, StationsByUUIDLeavesOutUnknownIdentifiersAndKeepsDuplicates) {
    LoopbackDirectory directory;
    directory.addStations(readTestData("stations_search_countrycode_be.json"));
    const Names all = idsInFile("stations_search_countrycode_be.json");
    // The unknown identifier in second place leaves no gap, and the station asked for twice comes
    // back twice, each in the position of its request.
    const auto stations =
        directory.client().stationsByUUID({all[3], "00000000-0000-0000-0000-000000000000", all[1], all[3]});
    EXPECT_EQ(idsOf(stations), (Names{all[3], all[1], all[3]}));
}

TEST(RadioBrowserEndpoints, AFailingSecondBatchFailsTheWholeCall) {
    struct Case {
        const char* name;
        LoopbackDirectory::Answer second;
        RadioBrowserError error;
    };
    const Case cases[] = {
        {"server error", {503, "busy"}, RadioBrowserError::allServersFailed()},
        {"rate limited", {429, "slow down"}, RadioBrowserError::rateLimited()},
        {"not an array", {200, R"({"error":"oops"})"}, RadioBrowserError::unreadable()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackDirectory directory;
        directory.addStations(readTestData("stations_search_countrycode_be.json"));
        // Requests are counted from 0, so index 1 is the second batch. Returning nullopt leaves
        // the other requests to the stations added above.
        directory.script([&](const LoopbackDirectory::Seen& request, int index) {
            return request.path == "/json/stations/byuuid" && index == 1
                       ? std::optional<LoopbackDirectory::Answer>(c.second)
                       : std::nullopt;
        });
        const Names all = idsInFile("stations_search_countrycode_be.json");
        // 250 identifiers need three batches, so a call that carried on after the failure would
        // show up as a third request.
        const Names ids(all.begin(), all.begin() + 250);
        std::vector<Station> got;
        const auto error = errorOf([&] { got = directory.client().stationsByUUID(ids); });
        EXPECT_EQ(error, c.error);
        // The exception leaves before the assignment, so the 100 stations of the successful first
        // batch are not handed out as a partial result.
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(directory.requests("/json/stations/byuuid").size(), 2u);  // the third batch is never asked
    }
}

// --- Click and vote -----------------------------------------------------------------------

TEST(RadioBrowserEndpoints, ClickAndVoteReadTheDirectorysAnswers) {
    LoopbackDirectory directory;
    const std::string clicked = "7e994572-00e1-4cd4-99bb-506d368b8e4d";
    const std::string voted = "4b27dd72-0dac-4b49-9cb4-2d6b2dfa8a6f";
    directory.answer("/json/url/" + clicked, {200, readTestData("url_7e994572.json")});
    directory.answer("/json/vote/" + voted, {200, readTestData("vote_4b27dd72.json")});

    const auto url = directory.client().click(clicked);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text, "http://s2-webradio.rockantenne.de/rockantenne/stream/mp3");
    EXPECT_TRUE(directory.client().vote(voted));

    const auto seen = directory.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/json/url/" + clicked);
    EXPECT_EQ(seen[1].target, "/json/vote/" + voted);
}

TEST(RadioBrowserEndpoints, ClickAnswerRules) {
    struct Case {
        const char* name;
        std::string body;
        // nullopt means that click returns no address without throwing. Even a body that is not
        // JSON ends this way, whereas the station lists report the same body as unreadable.
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"ok false with a url", R"({"ok":false,"url":"http://a.example.org/live"})", std::nullopt},
        {"no ok with a valid url", R"({"url":"http://a.example.org/live"})", "http://a.example.org/live"},
        {"ok null counts as absent", R"({"ok":null,"url":"http://a.example.org/live"})",
         "http://a.example.org/live"},
        {"ok true without url", R"({"ok":true,"message":"retrieved station url"})", std::nullopt},
        {"ok written as text", R"({"ok":"true","url":"http://a.example.org/live"})", std::nullopt},
        {"url that is not text", R"({"ok":true,"url":7})", std::nullopt},
        {"url that does not parse", R"({"ok":true,"url":"http://a.example.org/two words"})", std::nullopt},
        {"url with a space in front is not trimmed", R"({"ok":true,"url":" http://a.example.org/live"})",
         std::nullopt},
        {"not JSON", "Internal hiccup", std::nullopt},
        {"an array", R"([{"ok":true,"url":"http://a.example.org/live"}])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDirectory fake;
        fake.transport->answer = {200, c.body};
        const auto url = fake.client.click("96062a7b-0601-11e8-ae97-52543be04c81");
        EXPECT_EQ(url ? std::optional<std::string>(url->text) : std::nullopt, c.url);
    }
}

TEST(RadioBrowserEndpoints, VoteAnswerRules) {
    struct Case {
        const char* name;
        std::string body;
        // Voting is stricter than clicking: only a JSON true counts. A missing or null ok is a
        // refusal here, while click accepts both if the address is valid.
        bool accepted;
    };
    const Case cases[] = {
        {"ok true with other keys", R"({"ok":true,"message":"voted for station successfully"})", true},
        {"ok false", R"({"ok":false,"message":"you are voting for the same station too often"})", false},
        {"no ok", R"({"message":"voted"})", false},
        {"ok written as text", R"({"ok":"true"})", false},
        {"ok null", R"({"ok":null})", false},
        {"not JSON", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDirectory fake;
        fake.transport->answer = {200, c.body};
        EXPECT_EQ(fake.client.vote("96062a7b-0601-11e8-ae97-52543be04c81"), c.accepted);
    }
}

TEST(RadioBrowserEndpoints, StatusErrorsPassThroughEveryOperation) {
    const std::string id = "7e994572-00e1-4cd4-99bb-506d368b8e4d";
    struct Case {
        const char* name;
        int status;
        RadioBrowserError error;
    };
    const Case cases[] = {
        {"404", 404, RadioBrowserError::badStatus(404)},
        {"429", 429, RadioBrowserError::rateLimited()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackDirectory directory;
        // The body would satisfy click and vote, so for those two nothing but the status can cause
        // the error.
        directory.script([&](const LoopbackDirectory::Seen&, int) {
            return std::optional<LoopbackDirectory::Answer>(
                {c.status, R"({"ok":true,"url":"http://a.example.org/"})"});
        });
        auto& client = directory.client();
        EXPECT_EQ(errorOf([&] { client.click(id); }), c.error);
        EXPECT_EQ(errorOf([&] { client.vote(id); }), c.error);
        EXPECT_EQ(errorOf([&] { client.topStations(10); }), c.error);
        EXPECT_EQ(errorOf([&] { client.searchStations("x", 10); }), c.error);
        EXPECT_EQ(errorOf([&] { client.stationsByUUID({id}); }), c.error);
        // Five calls made five requests, so neither status led to a second attempt.
        EXPECT_EQ(directory.requests().size(), 5u);
    }
}

// --- Identifiers in paths -----------------------------------------------------------------

TEST(RadioBrowserEndpoints, AnIdentifierStaysOnePathSegment) {
    LoopbackDirectory directory;
    // Stands guard over the path: a request that ends up outside the two endpoints gets a 500,
    // which makes the client call throw instead of returning a value.
    directory.script(
        [](const LoopbackDirectory::Seen& request, int) -> std::optional<LoopbackDirectory::Answer> {
            if (request.path.starts_with("/json/url/"))
                return LoopbackDirectory::Answer{200, R"({"url":"http://a.example.org/"})"};
            if (request.path.starts_with("/json/vote/"))
                return LoopbackDirectory::Answer{200, R"({"ok":true})"};
            return LoopbackDirectory::Answer{500, "wrong endpoint"};
        });
    const Names ids = {
        "../stations/search?name=x", "../../json/vote/96062a7b", "a/b", "a?b#c", "a%2Fb", "a b+c", "ü", "...",
    };
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        for (const std::string prefix : {"/json/url/", "/json/vote/"}) {
            // The record grows over all identifiers and both endpoints, so only the difference
            // shows that this call sent exactly one request.
            const auto before = directory.requests().size();
            if (prefix == "/json/url/")
                EXPECT_TRUE(directory.client().click(id));
            else
                EXPECT_TRUE(directory.client().vote(id));
            const auto seen = directory.requests();
            ASSERT_EQ(seen.size(), before + 1);
            // path is decoded while target is as sent. For the identifier a%2Fb the percent sign
            // must itself be escaped, giving a%252Fb in the target, or the path would decode to
            // a/b.
            EXPECT_EQ(seen.back().path, prefix + id);
            const std::string segment = seen.back().target.substr(prefix.size());
            EXPECT_EQ(segment.find_first_of("/?#"), std::string::npos) << seen.back().target;
        }
    }
}

TEST(RadioBrowserEndpoints, IdentifiersThatNameAnotherPathAreRefusedBeforeAnyRequest) {
    FakeDirectory fake;
    fake.transport->answer = {200, R"({"ok":true,"url":"http://a.example.org/"})"};
    // Escaping cannot help with these: dots are left as they are, and a segment of one or two dots
    // is a step in the path. An empty identifier would leave the bare endpoint.
    for (const std::string id : {"", ".", ".."}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(errorOf([&] { fake.client.click(id); }), RadioBrowserError::unreadable());
        EXPECT_EQ(errorOf([&] { fake.client.vote(id); }), RadioBrowserError::unreadable());
    }
    EXPECT_TRUE(fake.transport->urls.empty());
}

TEST(RadioBrowserEndpoints, PathSegmentEscapesAllButUnreservedCharacters) {
    EXPECT_EQ(RadioBrowserClient::pathSegment("96062a7b-0601-11e8-ae97-52543be04c81"),
              "96062a7b-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(RadioBrowserClient::pathSegment("a/b?c#d%e f.~_"), "a%2Fb%3Fc%23d%25e%20f.~_");
    // Escaping works on UTF-8 bytes, not characters, so this one letter becomes two escapes.
    EXPECT_EQ(RadioBrowserClient::pathSegment("é"), "%C3%A9");
    EXPECT_EQ(RadioBrowserClient::pathSegment(".."), std::nullopt);
    // An escape already in a path is sent as it is, so a segment is not escaped twice.
    EXPECT_EQ(RadioBrowserClient::requestURL("a.example.org", "/json/url/a%2Fb%252F", {}),
              "https://a.example.org/json/url/a%2Fb%252F");
}
