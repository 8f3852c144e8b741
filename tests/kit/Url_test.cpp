/*
 * Checks how an address text is split into its parts, which texts are refused, and how a reference
 * is resolved against a base address. Most of it is tables of cases run in a loop. Url::parse and
 * resolve() both give an optional, so the loops that expect a value assert it before reading its
 * fields.
 */
#include "kit/base/Url.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

struct ParseCase {
    std::string text;
    std::string scheme;
    std::string userInfo;
    std::string host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

}  // namespace

// A colon with no digits after it counts as no port, and an IPv6 host keeps its brackets. A scheme
// without "//" behind it leaves the host empty and the remainder is the path, while "//"
// introduces a host even without a scheme.
TEST(Url, ParseSplitsComponentsAndKeepsTheSchemeAsWritten) {
    const ParseCase cases[] = {
        {"http://example.com", "http", "", "example.com", std::nullopt, "", std::nullopt, std::nullopt},
        {"HTTPS://Example.com:8443/a/b?x=1&y#top", "HTTPS", "", "Example.com", 8443, "/a/b", "x=1&y", "top"},
        {"http://user:pw@host/live", "http", "user:pw", "host", std::nullopt, "/live", std::nullopt,
         std::nullopt},
        {"http://[::1]:8000/stream", "http", "", "[::1]", 8000, "/stream", std::nullopt, std::nullopt},
        {"http://host:/x", "http", "", "host", std::nullopt, "/x", std::nullopt, std::nullopt},
        {"http://host?", "http", "", "host", std::nullopt, "", "", std::nullopt},
        {"http://m\u00FCnchen.de/\u00E9t\u00E9", "http", "", "m\u00FCnchen.de", std::nullopt,
         "/\u00E9t\u00E9", std::nullopt, std::nullopt},
        {"file:///tmp/x.m3u", "file", "", "", std::nullopt, "/tmp/x.m3u", std::nullopt, std::nullopt},
        {"mailto:someone@example.org", "mailto", "", "", std::nullopt, "someone@example.org", std::nullopt,
         std::nullopt},
        {"/relative/path?q", "", "", "", std::nullopt, "/relative/path", "q", std::nullopt},
        {"stream.mp3", "", "", "", std::nullopt, "stream.mp3", std::nullopt, std::nullopt},
        {"//cdn.example/x", "", "", "cdn.example", std::nullopt, "/x", std::nullopt, std::nullopt},
        {"http://x/a|b", "http", "", "x", std::nullopt, "/a|b", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        // The text must come back unchanged: non-ASCII letters and '|' are neither encoded nor
        // dropped.
        EXPECT_EQ(url->text, c.text);
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->userInfo, c.userInfo) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
        EXPECT_EQ(url->fragment, c.fragment) << c.text;
    }
}

// The cases cover white space and control characters, ASCII or not, broken UTF-8, ports that are
// not plain digits or are above 65535, unclosed or empty brackets, and characters that cannot
// stand in a host.
TEST(Url, TextThatIsNoAddressGivesNothing) {
    const std::string cases[] = {
        "",
        " http://example.com",
        "http://example.com/a b",
        "http://example.com/\t",
        "http://example.com/\n",
        "http://example.com/\x01",
        "http://example.com/\x7F",
        "http://example.com/\u0085",  // C1 control (next line)
        "http://example.com/\u00A0",  // no-break space
        "http://example.com/\u3000",  // ideographic space
        "http://example.com/\u2028",  // line separator
        "http://example.com/\xFF",    // not UTF-8
        "http://example.com/\xC3",    // truncated UTF-8
        "http://host:port/",
        "http://host:99999/",
        "http://host:-1/",
        "http://[::1/",
        "http://[]/",
        "http://ex<ample.com/",
        "http://exa%zzmple.com/",
        "1http://example.com",  // a scheme begins with a letter; a ':' in a first segment is not a path
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(Url::parse(text)) << ::testing::PrintToString(text);
    }
}

// A relative path replaces what follows the base's last slash, then "." and ".." segments are
// worked out. "../g" on /b/c/d;p becomes /b/c/../g and so /b/g; a ".." beyond the root is dropped,
// so "../../../g" gives /g. Dots in a query or fragment stay as they are.
TEST(Url, ResolvesReferencesAgainstABase) {
    // The reference resolution examples of RFC 3986, section 5.4.
    const auto base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<std::string, std::string> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
    };
    // A reference with only a query keeps the base's path, one with only a fragment keeps the
    // query as well, and the empty one gives the base back.
    for (const auto& [reference, expected] : cases) {
        const auto resolved = base->resolve(reference);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->text, expected) << reference;
    }
}

TEST(Url, ResolveKeepsThePortAndRefusesBrokenReferences) {
    const auto base = Url::parse("http://127.0.0.1:8000/lists/play.m3u");
    ASSERT_TRUE(base);
    const auto entry = base->resolve("stream.mp3");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, "http://127.0.0.1:8000/lists/stream.mp3");
    EXPECT_EQ(entry->port, 8000);
    EXPECT_EQ(entry->host, "127.0.0.1");
    // A reference is held to the same rule as a whole address: a space in it gives nothing.
    EXPECT_FALSE(base->resolve("a b.mp3"));
    EXPECT_EQ(Url::parse("http://host")->resolve("x")->text, "http://host/x");
}

// "httpx" shows that the whole scheme is compared and not just its first letters. A text without a
// scheme gives an empty string and false.
TEST(Url, SchemeTestsIgnoreCase) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"HtTpS://x", "https", true}, {"HTTP://x", "http", true},    {"ftp://x", "ftp", false},
        {"stream.mp3", "", false},    {"httpx://x", "httpx", false},
    };
    for (const auto& [text, lowered, web] : cases) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->lowercaseScheme(), lowered);
        EXPECT_EQ(url->isHTTPOrHTTPS(), web) << text;
    }
}
