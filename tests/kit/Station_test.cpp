/*
 * Builds stations from a shared set of fields and checks what construction normalises, what it
 * keeps as given, and what is computed from the result. The search key and the explicit flag are
 * fixed at construction, while the addresses, the detail line and the hash are asked of the
 * finished station. Most tests copy the plain fields, change a few, construct a Station and
 * compare. Two tests read stations.json from the resource source directory, so that file must
 * exist where the build's path macro points.
 */
#include "kit/station/Station.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

#include "kit/base/Text.h"
#include "kit/station/ExplicitWords.h"

using namespace tolvane;

namespace {

// Given fields with plain defaults that each test changes as it needs.
StationFields fields() {
    // Designated initialisers must follow the declaration order of StationFields. Fields left out,
    // such as tags, country, languages and the coordinates, keep their defaults, and the search
    // key and coordinate tests rely on those being empty.
    return {.id = "9617a958-0601-11e8-ae97-52543be04c81",
            .name = "Radio One",
            .url = "http://example.com/live",
            .homepage = "https://example.com",
            .favicon = "https://example.com/logo.png",
            .codec = "MP3",
            .bitrate = 128,
            .lastCheckOK = true,
            .votes = 10,
            .clickCount = 20,
            .clickTrend = -3};
}

// Keeps empty parts between commas but yields none after a final comma: "a,,b" gives "a", "" and
// "b", while "a," gives just "a" and an empty string gives no parts. Spaces stay, so trimming is
// left to Station.
std::vector<std::string> splitAtCommas(const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

// Rebuilds the unfolded text behind the search key from the stored, already normalised fields.
// Country and code are joined even when empty, while an empty tag or language list adds no
// separator. The order must match that of the key.
std::string joined(const Station& s) {
    std::string out = s.name + " | " + s.country + " | " + s.countryCode;
    for (const auto& t : s.tags) out += " | " + t;
    for (const auto& l : s.languages) out += " | " + l;
    return out;
}

}  // namespace

TEST(Station, InitialiserNormalisesOnlyTheNamedFields) {
    StationFields f = fields();
    f.name = "  Caf\u00E9 FM ";
    f.url = " http://x/live ";
    f.tags = {" Jazz", "Hip-Hop", "jazz", ""};
    f.country = "France";
    f.countryCode = "fr";
    f.languages = {"French", " English", ""};
    f.codec = "aac+";
    f.bitrate = -5;
    f.latitude = 200.0;
    const Station s(f);
    EXPECT_EQ(s.name, "  Caf\u00E9 FM ");
    EXPECT_EQ(s.url, " http://x/live ");
    // " Jazz" is trimmed and lower-cased, "Hip-Hop" is replaced by its synonym, the second "jazz"
    // is dropped as a repeat and the empty tag disappears.
    EXPECT_EQ(s.tags, (std::vector<std::string>{"jazz", "hip hop"}));
    EXPECT_EQ(s.countryCode, "FR");
    // Languages are lower-cased but neither trimmed nor filtered, unlike tags, so the leading
    // space and the empty entry survive.
    EXPECT_EQ(s.languages, (std::vector<std::string>{"french", " english", ""}));
    EXPECT_EQ(s.codec, "AAC+");
    // Numbers are stored as given: a negative bitrate and a latitude beyond 90 are neither clamped
    // nor refused here.
    EXPECT_EQ(s.bitrate, -5);
    EXPECT_EQ(s.latitude, 200.0);
    // The spaces kept in the name and in " english" show up as double spaces beside the
    // separators, and the empty last language leaves the key ending in a separator.
    EXPECT_EQ(s.searchKey(), "  cafe fm  | france | fr | jazz | hip hop | french |  english | ");
}

TEST(Station, SearchKeyJoinsEmptyPartsToo) {
    StationFields f = fields();
    // Empty country and code still get their separators: "radio one" + " | " + "" + " | " + "".
    EXPECT_EQ(Station(f).searchKey(), "radio one |  | ");
    f.countryCode = "de";
    // A fullwidth R and an accented A fold to plain letters, and the code, stored in upper case,
    // is folded back to lower case in the key.
    f.name = "\uFF32\u00C1DIO";
    EXPECT_EQ(Station(f).searchKey(), "radio |  | de");
}

// The fields are public and can be changed after construction, but the derived values are not
// recomputed. Code that needs a fresh key must construct a new Station, as the equality test below
// does.
TEST(Station, DerivedFieldsStayWhenOtherFieldsChange) {
    StationFields f = fields();
    f.name = "Jazz Radio";
    Station s(f);
    const std::string key = s.searchKey();
    const bool explicitContent = s.isExplicit();
    s.name = "Something Else";
    s.tags = {"other"};
    EXPECT_EQ(s.searchKey(), key);
    EXPECT_EQ(s.isExplicit(), explicitContent);
}

TEST(Station, DerivedFieldsOfTheSnapshotMatchFoldingAndDetectingTheWholeTexts) {
    std::ifstream in(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json");
    ASSERT_TRUE(in);
    const auto stations = nlohmann::json::parse(in);
    // Guards against a short or empty snapshot, with which the loop would pass having compared
    // little or nothing.
    ASSERT_GT(stations.size(), 1000u);
    size_t checked = 0, explicitCount = 0;
    for (const auto& j : stations) {
        StationFields f = fields();
        f.name = j.value("name", "");
        f.tags = splitAtCommas(j.value("tags", ""));
        f.country = j.value("country", "");
        f.countryCode = j.value("countrycode", "");
        f.languages = splitAtCommas(j.value("language", ""));
        const Station s(f);
        // The key must equal the fold of the whole joined text, so folding the parts one by one is
        // acceptable only if nothing interacts across the separators.
        ASSERT_EQ(s.searchKey(), Search::fold(joined(s))) << f.name;
        // The detector gets the station's normalised tags, not the raw ones from the JSON.
        ASSERT_EQ(s.isExplicit(), ExplicitWords::isExplicitStation(s.name, s.tags)) << f.name;
        explicitCount += s.isExplicit();
        ++checked;
    }
    EXPECT_EQ(checked, stations.size());
    // At least one station must be explicit, otherwise the comparison above would hold for a flag
    // that is always false.
    EXPECT_GT(explicitCount, 0u);
}

TEST(Station, StreamURLPrefersTheResolvedAddressAsStored) {
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        // url, urlResolved, stream address
        {"http://a/x", "", "http://a/x"},
        {"http://a/x", "https://b/y", "https://b/y"},
        {"http://a/x", "   ", std::nullopt},
        {" \thttp://a/x\t ", "", "http://a/x"},
        {"\u3000http://a/x", "", "http://a/x"},
        {"\nhttp://a/x", "", std::nullopt},
        {"", "", std::nullopt},
        {"ftp://a/x", "", "ftp://a/x"},
        {"not an address", "", std::nullopt},
        {"http://a/\xFF", "", std::nullopt},
    };
    for (const auto& [url, resolved, expected] : cases) {
        StationFields f = fields();
        f.url = url;
        f.urlResolved = resolved;
        const auto address = Station(f).streamURL();
        // Stops the test on a mismatch, so that expected is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(address.has_value(), expected.has_value()) << url << " / " << resolved;
        if (address) {
            EXPECT_EQ(address->text, *expected);
        }
    }
}

// The scheme is taken from the address that would be streamed, so a resolved http address makes an
// https url count as not secure. Case does not matter, but the scheme must match whole: "httpsx"
// and a bare "https" both fail.
TEST(Station, IsHTTPSLowerCasesTheStreamScheme) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"https://a/x", "", true},
        {"HTTPS://a/x", "", true},
        {"http://a/x", "", false},
        {"http://a/x", "https://b/y", true},
        {"https://a/x", "http://b/y", false},
        {"//a/x", "", false},
        {"", "", false},
        {" \thttps://a/x ", "", true},
        {"hTtPs://a/x", "", true},
        {"https://a b/x", "", false},  // not an address at all
        {"httpsx://a/x", "", false},
        {"https", "", false},
        {"/https://a/x", "", false},
    };
    for (const auto& [url, resolved, https] : cases) {
        StationFields f = fields();
        f.url = url;
        f.urlResolved = resolved;
        EXPECT_EQ(Station(f).isHTTPS(), https) << url << " / " << resolved;
    }
}

TEST(Station, HomepageAndLogoNeedTheirExactSchemes) {
    const std::tuple<std::string, std::optional<std::string>, std::optional<std::string>> cases[] = {
        // address, as homepage, as logo
        {"  https://example.com/  ", "https://example.com/", "https://example.com/"},
        {"http://example.com/", "http://example.com/", std::nullopt},
        {"HTTPS://example.com/", std::nullopt, std::nullopt},
        {"Http://example.com/", std::nullopt, std::nullopt},
        {"ftp://example.com/", std::nullopt, std::nullopt},
        {"example.com", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"https://exa mple.com/", std::nullopt, std::nullopt},
    };
    for (const auto& [address, homepage, logo] : cases) {
        StationFields f = fields();
        f.homepage = address;
        f.favicon = address;
        const Station s(f);
        const auto h = s.homepageURL();
        const auto l = s.faviconURL();
        EXPECT_EQ(h ? std::optional(h->text) : std::nullopt, homepage) << address;
        EXPECT_EQ(l ? std::optional(l->text) : std::nullopt, logo) << address;
    }
}

// Parts that say nothing are left out together with their separator: an empty or unknown codec in
// either case, and a bitrate of zero or less. With none left the line is empty.
TEST(Station, DetailLineListsCodecBitrateAndHLS) {
    const std::tuple<std::string, int64_t, bool, std::string> cases[] = {
        {"aac+", 64, true, "AAC+ \u00B7 64 kbps \u00B7 HLS"},
        {"MP3", 128, false, "MP3 \u00B7 128 kbps"},
        {"", 192, false, "192 kbps"},
        {"", 96, false, "96 kbps"},
        {"UNKNOWN", 0, false, ""},
        {"unknown", 0, false, ""},
        {"UNKNOWN", 0, true, "HLS"},
        {"OGG", -1, false, "OGG"},
        {"", 0, false, ""},
    };
    for (const auto& [codec, bitrate, hls, line] : cases) {
        StationFields f = fields();
        f.codec = codec;
        f.bitrate = bitrate;
        f.hls = hls;
        EXPECT_EQ(Station(f).detailLine(), line) << codec << " " << bitrate;
    }
}

TEST(Station, HasCoordinateNeedsBothValues) {
    StationFields f = fields();
    EXPECT_FALSE(Station(f).hasCoordinate());
    f.latitude = 52.5;
    EXPECT_FALSE(Station(f).hasCoordinate());
    // Zero is a real longitude, so the check must ask whether a value is present and not whether
    // it is non-zero.
    f.longitude = 0.0;
    EXPECT_TRUE(Station(f).hasCoordinate());
}

TEST(Station, EveryFieldTakesPartInEquality) {
    StationFields f = fields();
    // The base needs two different tags for the swap to change anything, and set coordinates and a
    // set lastChange for the resets and the dereference below.
    f.tags = {"jazz", "blues"};
    f.languages = {"english"};
    f.latitude = 1.0;
    f.longitude = 2.0;
    f.lastChange = Date(std::chrono::seconds(1700000000));
    const Station base(f);
    const std::vector<std::pair<const char*, std::function<void(Station&)>>> changes = {
        {"id", [](Station& s) { s.id += "x"; }},
        {"name", [](Station& s) { s.name += "x"; }},
        {"url", [](Station& s) { s.url += "x"; }},
        {"urlResolved", [](Station& s) { s.urlResolved += "x"; }},
        {"homepage", [](Station& s) { s.homepage += "x"; }},
        {"favicon", [](Station& s) { s.favicon += "x"; }},
        {"tags", [](Station& s) { s.tags.push_back("x"); }},
        {"tags order", [](Station& s) { std::swap(s.tags[0], s.tags[1]); }},
        {"country", [](Station& s) { s.country += "x"; }},
        {"countryCode", [](Station& s) { s.countryCode += "X"; }},
        {"state", [](Station& s) { s.state += "x"; }},
        {"languages", [](Station& s) { s.languages.clear(); }},
        {"codec", [](Station& s) { s.codec += "X"; }},
        {"bitrate", [](Station& s) { s.bitrate += 1; }},
        {"hls", [](Station& s) { s.hls = !s.hls; }},
        {"lastCheckOK", [](Station& s) { s.lastCheckOK = !s.lastCheckOK; }},
        {"votes", [](Station& s) { s.votes += 1; }},
        {"clickCount", [](Station& s) { s.clickCount += 1; }},
        {"clickTrend", [](Station& s) { s.clickTrend += 1; }},
        {"latitude", [](Station& s) { s.latitude = 1.5; }},
        {"latitude absent", [](Station& s) { s.latitude.reset(); }},
        {"longitude", [](Station& s) { s.longitude = 2.5; }},
        {"lastChange", [](Station& s) { *s.lastChange += std::chrono::seconds(1); }},
        {"lastChange absent", [](Station& s) { s.lastChange.reset(); }},
        // The given fields equal, the derived ones not.
        {"searchKey",
         [](Station& s) {
             // Rebuilds the station with a longer country so that the key includes it, then puts
             // the old country back. The given fields match the base again while the key still
             // differs.
             StationFields changed = s;
             changed.country += "x";
             const std::string country = s.country;
             s = Station(changed);
             s.country = country;
         }},
        {"isExplicit",
         [](Station& s) {
             StationFields changed = s;
             changed.tags.push_back("nsfw");
             const std::vector<std::string> tags = s.tags;
             s = Station(changed);
             s.tags = tags;
         }},
    };
    const std::hash<Station> hash;
    for (const auto& [field, change] : changes) {
        Station other = base;
        EXPECT_TRUE(other == base);
        change(other);
        EXPECT_FALSE(other == base) << field;
        // Unequal values may share a hash in general. Requiring different ones here shows that
        // each of these changes reaches the hash.
        EXPECT_NE(hash(other), hash(base)) << field;
    }
}

TEST(Station, EqualityTreatsEquivalentTextAndSignedZeroAsEqual) {
    StationFields a = fields();
    a.name = "Caf\u00E9";
    a.tags = {"m\u00FAsica latina"};
    a.latitude = 0.0;
    a.longitude = 10.0;
    StationFields b = a;
    b.name = "Cafe\u0301";
    b.tags = {"mu\u0301sica latina"};
    // Negative zero equals zero but has a different bit pattern, so hashing the raw bits would
    // break the rule that equal stations hash alike.
    b.latitude = -0.0;
    const Station x = Station(a), y = Station(b);
    EXPECT_NE(x.name, y.name);
    EXPECT_TRUE(x == y);
    EXPECT_EQ(std::hash<Station>{}(x), std::hash<Station>{}(y));

    // A lookup succeeds only if hash and equality agree, which is what a container keyed by
    // Station depends on.
    std::unordered_set<Station> set{x};
    EXPECT_EQ(set.count(y), 1u);

    StationFields c = a;
    // An absent latitude is not the same as a latitude of zero.
    c.latitude.reset();
    EXPECT_FALSE(Station(c) == x);
}

// Runs real names, tags, countries and states through the ordinary fold and the normaliser-only
// fold. Pure ASCII texts are skipped, and the final count makes sure that enough others were
// compared.
TEST(Station, SnapshotTextsFoldAlikeOnBothPaths) {
    std::ifstream in(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json");
    ASSERT_TRUE(in);
    const auto stations = nlohmann::json::parse(in);
    size_t nonASCII = 0;
    for (const auto& j : stations) {
        for (const char* key : {"name", "tags", "country", "state"}) {
            const std::string value = j.value(key, "");
            if (text::isASCII(value)) continue;
            ++nonASCII;
            ASSERT_EQ(Search::fold(value), text::foldWithNormalizers(value)) << value;
        }
    }
    EXPECT_GT(nonASCII, 1000u);
}
