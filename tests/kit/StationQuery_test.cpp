/*
 * Exercises station queries end to end: codec families, sort names, filter matching, the JSON form
 * of filters, and the order and content of results. Table-driven cases build stations through
 * make(), run them through query() and compare the identifiers that come back, so an expected list
 * pins both the selection and the order. query() computes each answer twice, once with the plain
 * function and once with a freshly prepared index, so a case passes when the two agree and match
 * the table. Later tests use one index repeatedly, from several threads, and over the station
 * snapshot. The locale is fixed before the tests start, because the expected name orders depend on
 * it.
 */
#include "kit/query/StationQuery.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "kit/base/Files.h"
#include "kit/base/KitJSON.h"
#include "kit/query/StationFilter.h"
#include "kit/query/StationSort.h"
#include "kit/station/Codec.h"
#include "kit/station/StationJSON.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Name order follows the default locale; pin it.
class PinnedLocale : public testing::Environment {
public:
    // The framework calls this once before the first test. The ASSERT makes a failed setup a fatal
    // failure, so name orders are not judged under some other locale.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        // ICU reports failure through the status argument and does not throw, so the check on the
        // next line is the one place an error would show.
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
};
// Registration has to happen before the tests are run, hence an initialiser at namespace scope.
// The framework takes ownership of the environment and deletes it, so nothing here may delete the
// pointer.
const auto* const pinnedLocale = testing::AddGlobalTestEnvironment(new PinnedLocale);

// The defaults describe a working MP3 station at bitrate 128 with a plain http address, which the
// default filter accepts, so a case names just what it varies. Designated initialisers must follow
// declaration order: reordering members here breaks the tables below.
struct Fields {
    std::string id{};
    std::string name{};
    std::string url = "http://stream.example/live";
    std::vector<std::string> tags{};
    std::string country{};
    std::string countryCode{};
    std::vector<std::string> languages{};
    std::string codec = "MP3";
    int64_t bitrate = 128;
    bool hls = false;
    bool working = true;
    int64_t votes = 0;
    int64_t clicks = 0;
    int64_t trend = 0;
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<Date> changed{};
};

// Three members carry a different name on the other side: working becomes lastCheckOK, clicks
// becomes clickCount and trend becomes clickTrend. A new member of Fields has no effect until it
// is passed on here.
Station make(const Fields& s) {
    return testStation({.id = s.id,
                        .name = s.name,
                        .url = s.url,
                        .tags = s.tags,
                        .country = s.country,
                        .countryCode = s.countryCode,
                        .languages = s.languages,
                        .codec = s.codec,
                        .bitrate = s.bitrate,
                        .hls = s.hls,
                        .lastCheckOK = s.working,
                        .votes = s.votes,
                        .clickCount = s.clicks,
                        .clickTrend = s.trend,
                        .latitude = s.latitude,
                        .longitude = s.longitude,
                        .lastChange = s.changed});
}

std::vector<Station> makeAll(const std::vector<Fields>& entries) {
    std::vector<Station> out;
    for (const Fields& s : entries) out.push_back(make(s));
    return out;
}

// Keeps the order of the input, so comparing two results by identifier also compares their order,
// and a failure prints short strings in place of whole stations.
std::vector<std::string> ids(const std::vector<Station>& stations) {
    std::vector<std::string> out;
    for (const Station& s : stations) out.push_back(s.id);
    return out;
}

// Wrapping y in std::chrono::year makes the slashes build a calendar date; with three plain
// integers they would be divisions. The result is midnight UTC of that day.
Date day(int y, unsigned m, unsigned d) {
    return std::chrono::sys_days(std::chrono::year(y) / m / d);
}

// Runs the query both ways the kit offers (the plain function and a prepared index) and checks
// that they agree.
std::vector<std::string> query(const std::vector<Station>& stations, const StationFilter& filter,
                               StationSort sort, std::optional<bool> ascending = std::nullopt,
                               std::optional<Coordinate> near = std::nullopt, const TextSet& excluding = {},
                               bool hideExplicit = false) {
    // This call works from the list alone and serves as the reference for the index.
    const auto plain =
        ids(StationQuery::run(stations, filter, sort, ascending, near, excluding, hideExplicit));
    // Built anew on each call, so nothing kept from an earlier query can influence the result.
    // Reuse of one index is covered by separate tests further down.
    const StationQuery::Index index(stations);
    // The index answers with positions in its station list; stationsAt turns them back into
    // stations in the same order.
    const auto indexed =
        ids(index.stationsAt(index.run(filter, sort, ascending, near, excluding, hideExplicit)));
    // A non-fatal check: a disagreement is reported, and the caller still compares the plain
    // result with its own expectation, which shows which of the two went astray.
    EXPECT_EQ(plain, indexed) << "the prepared index disagrees with the plain query";
    return plain;
}

// The default filter drops stations whose last check failed. Turning that off gives a filter that
// rejects nothing, which the sorting tests need to see the whole list.
StationFilter allStations() {
    StationFilter f;
    f.workingOnly = false;
    return f;
}

using Ids = std::vector<std::string>;

}  // namespace

// ------------------------------------------------------------------------------------------------
// Codec

TEST(Codec, Families) {
    // Letter case is ignored, and the AAC+ spellings win over plain AAC: "HE-AAC" gives "AAC+",
    // "aacp" gives "AAC". Text that fits no family comes back in upper case, as "wma" gives "WMA"
    // and "mp4a" gives "MP4A", and empty text becomes "UNKNOWN". Blanks are not trimmed, so " mp3"
    // stays outside the MP3 family and yields " MP3".
    const std::pair<const char*, const char*> cases[] = {
        {"aac+", "AAC+"},  {"HE-AAC", "AAC+"},     {"he-aac v2", "AAC+"}, {"AAC+ SBR", "AAC+"},
        {"MP4", "AAC"},    {"aac", "AAC"},         {"aacp", "AAC"},       {"AAC,H.264", "AAC"},
        {"MPEG", "MP3"},   {"mp3", "MP3"},         {"MP3,H.264", "MP3"},  {"MPEG-2", "MPEG-2"},
        {"mp4a", "MP4A"},  {"OPUS", "OPUS"},       {"ogg opus", "OPUS"},  {"OGG", "OGG"},
        {"VORBIS", "OGG"}, {"flac", "FLAC"},       {"", "UNKNOWN"},       {"wma", "WMA"},
        {" mp3", " MP3"},  {"UNKNOWN", "UNKNOWN"},
    };
    for (const auto& [codec, family] : cases) {
        SCOPED_TRACE(codec);
        EXPECT_EQ(Codec::family(codec), family);
    }
    // The order of this list is pinned along with its content. It does not cover all that family()
    // can return: "WMA" and "UNKNOWN" are missing from it.
    EXPECT_EQ(std::vector<std::string_view>(Codec::all.begin(), Codec::all.end()),
              (std::vector<std::string_view>{"MP3", "AAC", "AAC+", "OGG", "OPUS", "FLAC"}));
}

// ------------------------------------------------------------------------------------------------
// StationSort

TEST(StationSort, RawValuesAndJSON) {
    // The rows must stand in the order of stationSortAllCases, because the loop compares the two
    // by index.
    const std::pair<StationSort, const char*> cases[] = {
        {StationSort::popularity, "popularity"},
        {StationSort::trending, "trending"},
        {StationSort::votes, "votes"},
        {StationSort::bitrate, "bitrate"},
        {StationSort::name, "name"},
        {StationSort::recent, "recent"},
        {StationSort::nearMe, "nearMe"},
    };
    // Fatal on purpose: the loop reads stationSortAllCases at each index of the table, and a
    // shorter list would be read past its end.
    ASSERT_EQ(stationSortAllCases.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto [sort, raw] = cases[i];
        SCOPED_TRACE(raw);
        EXPECT_EQ(stationSortAllCases[i], sort);
        EXPECT_EQ(rawValue(sort), raw);
        EXPECT_EQ(stationSortFromRawValue(raw), sort);
        // Writing and reading are checked separately against the raw text, so two matching
        // mistakes cannot cancel out in a round trip.
        EXPECT_EQ(nlohmann::json(sort), nlohmann::json(raw));
        EXPECT_EQ(nlohmann::json(raw).get<StationSort>(), sort);
    }
    // Names must match exactly, including case: "Name" is not "name". The plain lookup answers
    // with an empty optional, while reading the same text from JSON throws.
    for (const char* bad : {"", "Name", "near_me", "distance"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(stationSortFromRawValue(bad), std::nullopt);
        EXPECT_THROW(nlohmann::json(bad).get<StationSort>(), KitJSON::DecodingError);
    }
    // A value that is not a string has to raise the kit's own error type too, not an exception
    // type of the JSON library.
    EXPECT_THROW(nlohmann::json(3).get<StationSort>(), KitJSON::DecodingError);
}

// ------------------------------------------------------------------------------------------------
// StationFilter: badge, emptiness, equality

TEST(StationFilter, ActiveCount) {
    struct Case {
        const char* name;
        StationFilter filter;
        int64_t count;
    };
    // Starts from the default filter and applies one change. The lambda is generic because each
    // table row passes a closure of its own type.
    const auto with = [](auto change) {
        StationFilter f;
        change(f);
        return f;
    };
    // The count measures distance from the default filter, so switching workingOnly off adds one.
    // The text is left out of it, and the two bitrate bounds share a single count whether one or
    // both are set.
    const Case cases[] = {
        {"default", StationFilter{}, 0},
        {"working off", with([](auto& f) { f.workingOnly = false; }), 1},
        {"text alone", with([](auto& f) { f.text = "jazz"; }), 0},
        {"three anyTags", with([](auto& f) {
             // All of anyTags counts as one condition, however many words it holds.
             f.anyTags = {"a", "b", "c"};
         }),
         1},
        {"two tags", with([](auto& f) {
             // Unlike anyTags, each entry in tags counts by itself, since each one narrows the
             // result further.
             f.tags = {"a", "b"};
         }),
         2},
        {"both bounds", with([](auto& f) { f.minBitrate = 64, f.maxBitrate = 320; }), 1},
        {"one bound", with([](auto& f) { f.maxBitrate = 320; }), 1},
        {"countries, languages, codecs", with([](auto& f) {
             // Two countries, one language and one codec make 2 + 1 + 1 = 4: these sets count by
             // entry.
             f.countries = {"DE", "AT"}, f.languages = {"german"}, f.codecs = {"MP3"};
         }),
         4},
        {"flags", with([](auto& f) { f.httpsOnly = f.hlsOnly = f.popularNow = true; }), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.filter.activeCount(), c.count);
    }
    // Emptiness is not the same as a count of zero: a filter with just a text has activeCount() 0
    // and yet is not empty.
    EXPECT_TRUE(StationFilter{}.isEmpty());
    EXPECT_FALSE(with([](auto& f) { f.text = "jazz"; }).isEmpty());
    EXPECT_FALSE(with([](auto& f) { f.workingOnly = false; }).isEmpty());
}

TEST(StationFilter, EqualityAndHash) {
    StationFilter a;
    a.tags = {"rock", "pop"};
    a.countries = {"DE"};
    a.minBitrate = 64;
    StationFilter b;
    // The same words in the other order: insertion order must affect neither equality nor the
    // hash.
    b.tags = {"pop", "rock"};
    b.countries = {"DE"};
    b.minBitrate = 64;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<StationFilter>{}(a), std::hash<StationFilter>{}(b));
    // One spelling uses a single code point for the accented letter, the other a plain e followed
    // by a combining accent. The sets treat them as one word, and equal filters must hash alike or
    // a hashed container would hold both.
    b.tags = {"caf\u00e9", "rock"};
    a.tags = {"cafe\u0301", "rock"};  // canonically the same text
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<StationFilter>{}(a), std::hash<StationFilter>{}(b));
    b.minBitrate.reset();
    EXPECT_NE(a, b);
    // Copying a back before each change leaves exactly one differing field, so each inequality
    // shows that this field takes part in the comparison.
    b = a;
    b.anyTags = {"rock"};
    EXPECT_NE(a, b);
    b = a;
    b.workingOnly = false;
    EXPECT_NE(a, b);
}

// ------------------------------------------------------------------------------------------------
// StationFilter: matching

TEST(StationFilter, Matches) {
    const auto with = [](auto change) {
        StationFilter f;
        change(f);
        return f;
    };
    // Each row pairs one filter with one station and gives the verdict expected from both
    // matches() and the query.
    struct Case {
        const char* name;
        StationFilter filter;
        Fields station;
        bool accepted;
    };
    // Bounds are inclusive: a minimum of 128 accepts 128 and rejects 127. Bitrate 0 stands for
    // unknown; it passes a minimum of 0 but fails a maximum of 128, although 0 is the smaller
    // number. A tag matches on whole words between blanks, so "rock" finds "hard rock" but neither
    // "rocky" nor "punk-rock". popularNow needs a trend above zero.
    const Case cases[] = {
        {"default accepts a working station", StationFilter{}, {.id = "a"}, true},
        {"default rejects a failed check", StationFilter{}, {.id = "a", .working = false}, false},
        {"working off accepts a failed check",
         with([](auto& f) { f.workingOnly = false; }),
         {.id = "a", .working = false},
         true},
        {"https only: https",
         with([](auto& f) { f.httpsOnly = true; }),
         {.id = "a", .url = "https://s.example/x"},
         true},
        {"https only: upper-case scheme",
         with([](auto& f) { f.httpsOnly = true; }),
         {.id = "a", .url = "HTTPS://s.example/x"},
         true},
        {"https only: http",
         with([](auto& f) { f.httpsOnly = true; }),
         {.id = "a", .url = "http://s.example/x"},
         false},
        {"https only: no address", with([](auto& f) { f.httpsOnly = true; }), {.id = "a", .url = ""}, false},
        {"hls only: hls", with([](auto& f) { f.hlsOnly = true; }), {.id = "a", .hls = true}, true},
        {"hls only: not hls", with([](auto& f) { f.hlsOnly = true; }), {.id = "a"}, false},
        {"popular now: trend 1", with([](auto& f) { f.popularNow = true; }), {.id = "a", .trend = 1}, true},
        {"popular now: trend 0", with([](auto& f) { f.popularNow = true; }), {.id = "a", .trend = 0}, false},
        {"popular now: trend -4",
         with([](auto& f) { f.popularNow = true; }),
         {.id = "a", .trend = -4},
         false},
        {"min 128: 128", with([](auto& f) { f.minBitrate = 128; }), {.id = "a", .bitrate = 128}, true},
        {"min 128: 127", with([](auto& f) { f.minBitrate = 128; }), {.id = "a", .bitrate = 127}, false},
        {"min 0: bitrate 0", with([](auto& f) { f.minBitrate = 0; }), {.id = "a", .bitrate = 0}, true},
        {"min 1: bitrate 0", with([](auto& f) { f.minBitrate = 1; }), {.id = "a", .bitrate = 0}, false},
        {"max 128: 128", with([](auto& f) { f.maxBitrate = 128; }), {.id = "a", .bitrate = 128}, true},
        {"max 128: 129", with([](auto& f) { f.maxBitrate = 128; }), {.id = "a", .bitrate = 129}, false},
        {"max 128: unknown bitrate",
         with([](auto& f) { f.maxBitrate = 128; }),
         {.id = "a", .bitrate = 0},
         false},
        {"codecs: family of aac+",
         with([](auto& f) { f.codecs = {"AAC+"}; }),
         {.id = "a", .codec = "he-aac"},
         true},
        {"codecs: other family",
         with([](auto& f) {
             // The station's "mp3" is first turned into its family, MP3, which is neither of these
             // two.
             f.codecs = {"AAC", "OGG"};
         }),
         {.id = "a", .codec = "mp3"},
         false},
        {"codecs: unknown", with([](auto& f) { f.codecs = {"UNKNOWN"}; }), {.id = "a", .codec = ""}, true},
        {"countries: member",
         with([](auto& f) {
             // The station writes its code as "de"; the comparison ignores case, and one matching
             // entry is enough.
             f.countries = {"AT", "DE"};
         }),
         {.id = "a", .countryCode = "de"},
         true},
        {"countries: not member",
         with([](auto& f) { f.countries = {"AT"}; }),
         {.id = "a", .countryCode = "DE"},
         false},
        {"languages: one of several",
         with([](auto& f) { f.languages = {"german"}; }),
         {.id = "a", .languages = {"English", "German"}},
         true},
        {"languages: none listed", with([](auto& f) { f.languages = {"german"}; }), {.id = "a"}, false},
        {"languages: other",
         with([](auto& f) { f.languages = {"german"}; }),
         {.id = "a", .languages = {"french"}},
         false},
        {"tag rock: hard rock",
         with([](auto& f) { f.tags = {"rock"}; }),
         {.id = "a", .tags = {"hard rock"}},
         true},
        {"tag rock: rock and roll",
         with([](auto& f) { f.tags = {"rock"}; }),
         {.id = "a", .tags = {"rock and roll"}},
         true},
        {"tag rock: rocky", with([](auto& f) { f.tags = {"rock"}; }), {.id = "a", .tags = {"rocky"}}, false},
        {"tag rock: punk-rock",
         with([](auto& f) { f.tags = {"rock"}; }),
         {.id = "a", .tags = {"punk-rock"}},
         false},
        {"tags: all must match",
         with([](auto& f) {
             // The station has the word "rock" but no "pop", and every entry in tags must be
             // found.
             f.tags = {"rock", "pop"};
         }),
         {.id = "a", .tags = {"rock"}},
         false},
        {"tags: all match",
         with([](auto& f) {
             // A single tag can satisfy several entries: "pop rock" contains both words, in
             // whatever order they are asked for.
             f.tags = {"rock", "pop"};
         }),
         {.id = "a", .tags = {"pop rock"}},
         true},
        {"anyTags: smooth jazz",
         with([](auto& f) {
             // One hit is enough here: "jazz" occurs in "smooth jazz", and the absence of "soul"
             // does not matter.
             f.anyTags = {"jazz", "soul"};
         }),
         {.id = "a", .tags = {"smooth jazz"}},
         true},
        {"anyTags: none",
         with([](auto& f) {
             // A filled anyTags with no hit rejects the station, while an empty one places no
             // condition on it.
             f.anyTags = {"jazz", "soul"};
         }),
         {.id = "a", .tags = {"pop"}},
         false},
        {"text: both tokens",
         with([](auto& f) { f.text = "rock, fm"; }),
         {.id = "a", .name = "Rock FM"},
         true},
        {"text: one token missing",
         with([](auto& f) { f.text = "rock, fm"; }),
         {.id = "a", .name = "Rock Radio"},
         false},
        {"text: folded, in the country",
         with([](auto& f) { f.text = "ÖSTERREICH"; }),
         {.id = "a", .country = "Österreich"},
         true},
        {"text: in a tag",
         with([](auto& f) { f.text = "jazz"; }),
         {.id = "a", .tags = {"smooth jazz"}},
         true},
        {"text: only separators", with([](auto& f) { f.text = " , ,"; }), {.id = "a", .name = "X"}, true},
    };
    // The text rows show that commas and blanks separate tokens and that each token must be found:
    // "rock, fm" needs both "rock" and "fm". A text of separators alone yields no tokens and so
    // accepts the station.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a single station the sort order cannot matter, so the query below returns one
        // identifier or none, and its size mirrors the verdict.
        const Station station = make(c.station);
        EXPECT_EQ(c.filter.matches(station), c.accepted);
        // The query applies the same test.
        EXPECT_EQ(query({station}, c.filter, StationSort::popularity).size(), c.accepted ? 1u : 0u);
    }
}

// ------------------------------------------------------------------------------------------------
// StationFilter: JSON form

TEST(StationFilter, JSONWritesEveryKeyAndLeavesOutEmptyBounds) {
    StationFilter f;
    f.text = "jazz";
    f.tags = {"soul", "funk"};
    f.countries = {"DE"};
    const nlohmann::json j = f;
    // The exact text can be compared because the library's default object type writes its keys in
    // sorted order. The tags come out sorted as well, "funk" before "soul", though they were set
    // the other way round. Both bitrate keys are missing because no bound is set.
    EXPECT_EQ(
        j.dump(),
        R"({"anyTags":[],"codecs":[],"countries":["DE"],"hlsOnly":false,"httpsOnly":false,"languages":[],)"
        R"("popularNow":false,"tags":["funk","soul"],"text":"jazz","workingOnly":true})");
    EXPECT_EQ(j.get<StationFilter>(), f);

    // Now each member differs from its default except the text, tags and countries set above, so a
    // member dropped in either direction would break the round trip.
    f.minBitrate = 64;
    f.maxBitrate = 320;
    f.codecs = {"AAC+"};
    f.anyTags = {"a"};
    f.languages = {"german"};
    f.httpsOnly = f.hlsOnly = f.popularNow = true;
    f.workingOnly = false;
    const nlohmann::json full = f;
    EXPECT_EQ(full.at("minBitrate"), 64);
    EXPECT_EQ(full.at("maxBitrate"), 320);
    EXPECT_EQ(full.get<StationFilter>(), f);
}

TEST(StationFilter, JSONReadingIsStrict) {
    // The failing cases below each change one key of this object. It has to be readable itself,
    // which the next check makes sure of; otherwise they could all fail for an unrelated reason.
    const nlohmann::json valid = nlohmann::json::parse(
        R"({"anyTags":[],"codecs":["MP3"],"countries":[],"hlsOnly":false,"httpsOnly":false,"languages":[],)"
        R"("popularNow":false,"tags":[],"text":"","workingOnly":true})");
    ASSERT_NO_THROW(valid.get<StationFilter>());

    struct Case {
        const char* name;
        const char* key;
        nlohmann::json value;  // null with erase = true removes the key
        bool erase;
    };
    // Keys other than the two bounds must be present, and types are not converted: 1 is no flag
    // and "128" is no number. The value 1 << 63 is 9223372036854775808, one more than a signed
    // 64-bit integer can hold, so it must be refused and not wrapped to a negative bound.
    const Case failing[] = {
        {"missing workingOnly", "workingOnly", nullptr, true},
        {"missing text", "text", nullptr, true},
        {"missing tags", "tags", nullptr, true},
        {"null text", "text", nullptr, false},
        {"numeric text", "text", 3, false},
        {"tags not an array", "tags", "rock", false},
        {"tag not a string", "tags", nlohmann::json::array({"rock", 1}), false},
        {"flag as number", "httpsOnly", 1, false},
        {"flag as text", "hlsOnly", "false", false},
        {"bound as fraction", "minBitrate", 1.5, false},
        {"bound as text", "maxBitrate", "128", false},
        {"bound beyond 64 bits", "maxBitrate", nlohmann::json(uint64_t{1} << 63), false},
        {"bound as bool", "minBitrate", true, false},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that earlier damage does not add up and hide which key
        // caused the error.
        nlohmann::json j = valid;
        if (c.erase) {
            j.erase(c.key);
        } else {
            j[c.key] = c.value;
        }
        EXPECT_THROW(j.get<StationFilter>(), KitJSON::DecodingError);
    }
    // The outermost value must be an object; an empty array does not pass as a filter with nothing
    // set.
    EXPECT_THROW(nlohmann::json::array().get<StationFilter>(), KitJSON::DecodingError);

    nlohmann::json nullBounds = valid;
    // Null is allowed for a bound and means the same as leaving the key out. For the text the same
    // null is an error, as the table above shows.
    nullBounds["minBitrate"] = nullptr;
    // The reader checks the type but not the range, so a negative bound is taken over unchanged.
    nullBounds["maxBitrate"] = -5;
    const auto read = nullBounds.get<StationFilter>();
    EXPECT_EQ(read.minBitrate, std::nullopt);
    EXPECT_EQ(read.maxBitrate, -5);
    EXPECT_EQ(read.codecs, TextSet{"MP3"});
}

// ------------------------------------------------------------------------------------------------
// Sorting

TEST(StationQuery, EmptyListGivesEmptyResultForEverySort) {
    for (StationSort sort : stationSortAllCases) {
        // An empty optional asks for the sort's own default direction, which makes three settings
        // for each sort.
        for (std::optional<bool> ascending :
             {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
            EXPECT_TRUE(query({}, StationFilter{}, sort, ascending, Coordinate(0, 0)).empty());
            std::vector<Station> none;
            // The in-place sort is called directly as well, since the query might never reach it
            // with an empty list.
            StationQuery::sort(none, sort, ascending, Coordinate(0, 0), {});
            EXPECT_TRUE(none.empty());
        }
    }
}

TEST(StationQuery, EverySortOrderWithDirectionAndTieBreak) {
    // Means that no direction is given. Names then run from A to Z; the other sorts in this table
    // put the highest or newest first.
    const auto nothing = std::optional<bool>{};
    const std::optional<bool> up = true, down = false;
    struct Case {
        const char* name;
        StationSort sort;
        std::vector<Fields> stations;
        std::optional<bool> ascending;
        Ids expected;
    };
    // Ties on the sort key go to the higher click count, then more votes, then list order; the
    // tie-break is the same in both directions.
    const std::vector<Fields> votes = {
        {.id = "a", .votes = 5, .clicks = 1},   {.id = "b", .votes = 9, .clicks = 0},
        {.id = "c", .votes = 5, .clicks = 3},   {.id = "d", .votes = 5, .clicks = 3},
        {.id = "e", .votes = 1, .clicks = 100},
    };
    // Three stations share 10 clicks. The votes put b and d, with 5 each, before a with 1, and b
    // precedes d because it comes first in the list. The negative count of e sorts below all the
    // others.
    const std::vector<Fields> popularity = {
        {.id = "a", .votes = 1, .clicks = 10}, {.id = "b", .votes = 5, .clicks = 10},
        {.id = "c", .votes = 0, .clicks = 20}, {.id = "d", .votes = 5, .clicks = 10},
        {.id = "e", .votes = 0, .clicks = -1},
    };
    // b and c share trend 7, and the 9 clicks of c put it first in both directions. The falling
    // trend of a sorts below the zero of d.
    const std::vector<Fields> trending = {
        {.id = "a", .clicks = 5, .trend = -3},
        {.id = "b", .clicks = 0, .trend = 7},
        {.id = "c", .clicks = 9, .trend = 7},
        {.id = "d", .clicks = 0, .trend = 0},
    };
    // a and c tie at 128 and again at one click, so the 2 votes of c decide. Unlike in the maximum
    // filter, bitrate 0 is sorted here as an ordinary number: last by default and first when
    // ascending.
    const std::vector<Fields> bitrate = {
        {.id = "a", .bitrate = 128, .clicks = 1},
        {.id = "b", .bitrate = 320},
        {.id = "c", .bitrate = 128, .votes = 2, .clicks = 1},
        {.id = "d", .bitrate = 0},
    };
    // Digits compare as numbers, so 2 comes before 9 and 9 before 10. "station 2" and "Station 2"
    // tie, and the click counts 9 and 5 settle it. "Äpfel FM" stands with the letter a, ahead of
    // "apple" because f comes before p.
    const std::vector<Fields> names = {
        {.id = "s10", .name = "Station 10"},
        {.id = "s2lower", .name = "station 2", .clicks = 5},
        {.id = "s2", .name = "Station 2", .clicks = 9},
        {.id = "zebra", .name = "Zebra"},
        {.id = "aepfel", .name = "Äpfel FM"},
        {.id = "apple", .name = "apple"},
        {.id = "s9", .name = "Station 9"},
    };
    // a and e share a date and have no clicks, so the 3 votes of e put it first. Stations without
    // a date count as the oldest: d and b come last by default and first when ascending, ordered
    // between themselves by clicks 9 and 5.
    const std::vector<Fields> recent = {
        {.id = "a", .clicks = 0, .changed = day(2025, 1, 1)},
        {.id = "b", .clicks = 5},
        {.id = "c", .changed = day(2024, 6, 30)},
        {.id = "d", .clicks = 9},
        {.id = "e", .votes = 3, .changed = day(2025, 1, 1)},
    };
    // Tied stations keep their relative order when the direction flips. For votes, c, d and a all
    // have 5: they read c, d, a both in the descending row and in the ascending one, so an
    // ascending result is not simply the descending one reversed.
    const Case cases[] = {
        {"votes default", StationSort::votes, votes, nothing, {"b", "c", "d", "a", "e"}},
        {"votes descending", StationSort::votes, votes, down, {"b", "c", "d", "a", "e"}},
        {"votes ascending", StationSort::votes, votes, up, {"e", "c", "d", "a", "b"}},
        {"popularity default", StationSort::popularity, popularity, nothing, {"c", "b", "d", "a", "e"}},
        {"popularity ascending", StationSort::popularity, popularity, up, {"e", "b", "d", "a", "c"}},
        {"trending default", StationSort::trending, trending, nothing, {"c", "b", "d", "a"}},
        {"trending ascending", StationSort::trending, trending, up, {"a", "d", "c", "b"}},
        {"bitrate default", StationSort::bitrate, bitrate, nothing, {"b", "c", "a", "d"}},
        {"bitrate ascending", StationSort::bitrate, bitrate, up, {"d", "c", "a", "b"}},
        {"name default",
         StationSort::name,
         names,
         nothing,
         {"aepfel", "apple", "s2", "s2lower", "s9", "s10", "zebra"}},
        {"name ascending",
         StationSort::name,
         names,
         up,
         {"aepfel", "apple", "s2", "s2lower", "s9", "s10", "zebra"}},
        {"name descending",
         StationSort::name,
         names,
         down,
         {"zebra", "s10", "s9", "s2", "s2lower", "apple", "aepfel"}},
        {"recent default", StationSort::recent, recent, nothing, {"e", "a", "c", "d", "b"}},
        {"recent ascending", StationSort::recent, recent, up, {"d", "b", "c", "e", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stations = makeAll(c.stations);
        EXPECT_EQ(query(stations, allStations(), c.sort, c.ascending), c.expected);
        // A copy, because sort() rearranges the vector it is given.
        auto sorted = stations;
        // The table has no nearMe row, so neither a point nor centroids are needed here.
        StationQuery::sort(sorted, c.sort, c.ascending, std::nullopt, {});
        EXPECT_EQ(ids(sorted), c.expected);
    }
}

TEST(StationQuery, NameOrderIgnoresCaseAndWidthButNotAccents) {
    // The accented station has the most clicks, 9. Were its name taken as equal to the others it
    // would come first, so its last place shows that accents do count.
    const auto stations = makeAll({
        {.id = "upper", .name = "RADIO", .clicks = 1},
        {.id = "wide", .name = "ＲＡＤＩＯ", .clicks = 3},
        {.id = "lower", .name = "radio", .clicks = 2},
        {.id = "accent", .name = "rádio", .clicks = 9},
    });
    // The first three tie and fall to the click count; the accented name sorts after them.
    EXPECT_EQ(query(stations, allStations(), StationSort::name), (Ids{"wide", "lower", "upper", "accent"}));
}

TEST(StationQuery, NearMeMeasuresFromThePointAndPlacesPositionlessStationsAtTheirCentroid) {
    // One degree along the equator is about 111.2 km, which gives the distances noted. The XX
    // centroid lies midway between x5 and x7; nanPos has no usable position, so it neither shifts
    // that centroid nor is measured by itself.
    const auto stations = makeAll({
        {.id = "far", .countryCode = "AA", .latitude = 0, .longitude = 10},  // 1112 km
        {.id = "near", .countryCode = "AA", .latitude = 0, .longitude = 2},  // 222 km
        {.id = "centroid", .countryCode = "XX"},                             // XX centroid (0, 6): 667 km
        {.id = "x5", .countryCode = "XX", .latitude = 0, .longitude = 5},    // 556 km
        {.id = "x7", .countryCode = "XX", .latitude = 0, .longitude = 7},    // 778 km
        {.id = "nowhere", .countryCode = "YY", .clicks = 1},                 // no centroid
        {.id = "nocode", .clicks = 4},                                       // nothing to measure
        {.id = "nanPos",
         .countryCode = "XX",
         .clicks = 1,
         .latitude = notANumber,
         .longitude = 5},  // at XX centroid
    });
    const Coordinate origin(0, 0);
    // nanPos and centroid are both measured from (0, 6), so the single click of nanPos puts it
    // first. nocode and nowhere cannot be measured and follow at the end, ordered by clicks 4 and
    // 1.
    const Ids ascendingOrder = {"near", "x5", "nanPos", "centroid", "x7", "far", "nocode", "nowhere"};
    EXPECT_EQ(query(stations, allStations(), StationSort::nearMe, std::nullopt, origin), ascendingOrder);
    EXPECT_EQ(query(stations, allStations(), StationSort::nearMe, true, origin), ascendingOrder);
    // Descending puts the unmeasurable stations first, since they count as infinitely far. Within
    // both tied pairs the order stays as it was.
    EXPECT_EQ(query(stations, allStations(), StationSort::nearMe, false, origin),
              (Ids{"nocode", "nowhere", "far", "x7", "nanPos", "centroid", "x5", "near"}));

    // The centroids come from the whole list, before anything is filtered out.
    StationFilter onlyXX = allStations();
    // This keeps XX and the call excludes x7. A centroid taken from what is left would move from
    // longitude 6 to 5, level with x5; the expected order has x5 clearly ahead.
    onlyXX.countries = {"XX"};
    EXPECT_EQ(query(stations, onlyXX, StationSort::nearMe, std::nullopt, origin, {"x7"}),
              (Ids{"x5", "nanPos", "centroid"}));

    auto sorted = stations;
    // sort() works with the centroids it is handed, so the caller derives them from the full list
    // first.
    StationQuery::sort(sorted, StationSort::nearMe, std::nullopt, origin, Geo::countryCentroids(stations));
    EXPECT_EQ(ids(sorted), ascendingOrder);
}

TEST(StationQuery, NearMeWithoutPointOrWithNaNPointOrdersByTieBreakAlone) {
    // With nothing to measure, all keys are equal. b leads with 9 clicks, then c with 7 votes
    // among those with 5 clicks, then a before d by list order. Direction has no effect, because
    // it applies to the sort key and not to the tie-break.
    const auto stations = makeAll({
        {.id = "a", .votes = 1, .clicks = 5, .latitude = 0, .longitude = 0},
        {.id = "b", .votes = 0, .clicks = 9},
        {.id = "c", .votes = 7, .clicks = 5, .latitude = 10, .longitude = 10},
        {.id = "d", .votes = 1, .clicks = 5},
    });
    const Ids byTieBreak = {"b", "c", "a", "d"};
    for (std::optional<bool> ascending :
         {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
        EXPECT_EQ(query(stations, allStations(), StationSort::nearMe, ascending), byTieBreak);
        // Every distance from a NaN point is NaN, which counts as infinitely far.
        EXPECT_EQ(query(stations, allStations(), StationSort::nearMe, ascending, Coordinate(notANumber, 0)),
                  byTieBreak);
    }
}

TEST(StationQuery, NaNCentroidCountsAsInfinitelyFar) {
    const auto stations = makeAll({
        {.id = "nan", .countryCode = "XX", .clicks = 9},
        {.id = "placed", .latitude = 1, .longitude = 1},
        {.id = "none", .countryCode = "YY", .clicks = 5},
    });
    // Built by hand and passed straight to sort(), because the query works out its centroids from
    // the stations and could not be given this one.
    CountryCentroids centroids;
    centroids.emplace("XX", Coordinate(notANumber, notANumber));
    auto sorted = stations;
    StationQuery::sort(sorted, StationSort::nearMe, std::nullopt, Coordinate(0, 0), centroids);
    // placed has a finite distance from its own position. nan and none both count as infinitely
    // far, so their 9 and 5 clicks decide.
    EXPECT_EQ(ids(sorted), (Ids{"placed", "nan", "none"}));
}

// Many equal and NaN-distance keys in one list: a comparator that is not a strict weak order
// shows up as a crash or a scrambled result here, above all under the sanitizers.
TEST(StationQuery, LargeListWithManyUnmeasurableStationsSortsConsistently) {
    std::vector<Fields> entries;
    // By remainder of three: 667 stations get a NaN latitude, 667 a real position and 666 none at
    // all. With no country codes there is no centroid to fall back on, so 1333 of the 2000 tie at
    // infinity.
    for (int i = 0; i < 2000; ++i) {
        // The identifier is the station's index in the list, which lets the checks below find the
        // station again. Just seven different click counts leave many ties beyond the distance.
        Fields s{.id = std::to_string(i), .clicks = i % 7};
        if (i % 3 == 0) s.latitude = notANumber, s.longitude = 1;
        if (i % 3 == 1) s.latitude = (i % 50) - 25.0, s.longitude = (i % 90) - 45.0;
        entries.push_back(s);
    }
    const auto stations = makeAll(entries);
    const auto result = query(stations, allStations(), StationSort::nearMe, std::nullopt, Coordinate(0, 0));
    ASSERT_EQ(result.size(), stations.size());
    // Works out the distance again, apart from the sort. It relies on Geo::position giving nothing
    // for a NaN latitude; a NaN distance would fail the comparison below, as NaN is not less than
    // or equal to anything.
    const auto distance = [&](const std::string& id) {
        const Station& s = stations[std::stoul(id)];
        const auto p = Geo::position(s);
        return p ? Coordinate(0, 0).distance(*p) : std::numeric_limits<double>::infinity();
    };
    // Starts at 1 because each step looks at a neighbouring pair. If all pairs are in order, the
    // whole list is.
    for (size_t k = 1; k < result.size(); ++k) {
        const double a = distance(result[k - 1]), b = distance(result[k]);
        ASSERT_LE(a, b) << "at " << k;
        // Two infinities compare equal, so the tie-break is checked among the unmeasurable
        // stations too. Clicks are enough here, as no station in this list has votes.
        if (a == b) {
            ASSERT_GE(stations[std::stoul(result[k - 1])].clickCount,
                      stations[std::stoul(result[k])].clickCount);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The whole query

TEST(StationQuery, PopularityWithTextPutsNamesBeginningWithItFirst) {
    // The station "other" matches through its tag, not its name, and "accent" tests that the
    // beginning of a name is compared without regard to case or accents.
    const auto stations = makeAll({
        {.id = "smooth", .name = "Smooth Jazz", .votes = 1, .clicks = 900},
        {.id = "other", .name = "Blues Radio", .tags = {"jazz"}, .votes = 50, .clicks = 500},
        {.id = "radio", .name = "Jazz Radio", .votes = 2, .clicks = 10},
        {.id = "accent", .name = "JÁZZ FM", .votes = 3, .clicks = 20},
    });
    StationFilter f;
    f.text = "jazz";
    // accent (20 clicks) and radio (10) begin with the text and come before smooth with 900. Each
    // of the two groups is sorted by clicks within itself.
    EXPECT_EQ(query(stations, f, StationSort::popularity), (Ids{"accent", "radio", "smooth", "other"}));
    // Ascending reverses the clicks inside each group, but the group of matching beginnings still
    // comes first: 10 and 20, then 500 and 900.
    EXPECT_EQ(query(stations, f, StationSort::popularity, true), (Ids{"radio", "accent", "other", "smooth"}));
    // The grouping belongs to popularity. By votes the list is simply 50, 3, 2, 1.
    EXPECT_EQ(query(stations, f, StationSort::votes), (Ids{"other", "accent", "radio", "smooth"}));
    // The text is folded but not trimmed: a leading blank matches no name's beginning.
    f.text = " jazz";
    // The blank is a separator for matching, so all four stations are still found; without a
    // matching beginning the order is by clicks alone.
    EXPECT_EQ(query(stations, f, StationSort::popularity), (Ids{"smooth", "other", "accent", "radio"}));
}

TEST(StationQuery, ExcludedAndExplicitStations) {
    const auto stations = makeAll({
        {.id = "a", .name = "Jazz One", .clicks = 3},
        {.id = "b", .name = "Sex FM", .clicks = 2},
        {.id = "c", .name = "Jazz Two", .clicks = 1},
    });
    // The case below depends on this name being recognised as explicit. If the rule for that
    // changed, the test should stop here and not blame the query.
    ASSERT_TRUE(stations[1].isExplicit());
    EXPECT_EQ(query(stations, StationFilter{}, StationSort::popularity), (Ids{"a", "b", "c"}));
    EXPECT_EQ(query(stations, StationFilter{}, StationSort::popularity, std::nullopt, std::nullopt, {}, true),
              (Ids{"a", "c"}));
    EXPECT_EQ(query(stations, StationFilter{}, StationSort::popularity, std::nullopt, std::nullopt, {"a"}),
              (Ids{"b", "c"}));
    StationFilter jazz;
    jazz.text = "jazz";
    // Exclusion applies on top of the filter: a and c both match the text, and c is then removed.
    // An identifier that no station has does no harm.
    EXPECT_EQ(query(stations, jazz, StationSort::popularity, std::nullopt, std::nullopt, {"c", "unknown"}),
              (Ids{"a"}));
    // An identifier is excluded in any canonically equivalent spelling.
    const auto accented = makeAll({{.id = "caf\u00e9", .clicks = 2}, {.id = "cafe", .clicks = 1}});
    EXPECT_EQ(
        query(accented, StationFilter{}, StationSort::popularity, std::nullopt, std::nullopt, {"cafe\u0301"}),
        (Ids{"cafe"}));
}

TEST(StationQuery, IndexReadsEachTagOnceWithTheFilterOwnRules) {
    // Tags shared between stations, spread over several tags of one station, written in another
    // canonical form than the words, and more words than the index reads at once.
    const std::vector<Station> stations = makeAll({
        {.id = "a", .tags = {"rock", "pop"}, .clicks = 6},
        {.id = "b", .tags = {"pop rock"}, .clicks = 5},
        {.id = "c", .tags = {"cafe\u0301 jazz", "soul"}, .clicks = 4},
        {.id = "d", .tags = {"smooth jazz"}, .clicks = 3},
        {.id = "e", .tags = {"rocky"}, .clicks = 2},
        {.id = "f", .clicks = 1},
    });
    StationFilter many;
    // None of these 70 words occurs in a tag. Only the one added after them can match, and it must
    // be found wherever it falls among the 71.
    for (int i = 0; i < 70; ++i) many.anyTags.insert("word" + std::to_string(i));
    many.anyTags.insert("soul");
    const auto with = [](auto change) {
        StationFilter f;
        change(f);
        return f;
    };
    // The click counts fall from 6 to 1 in list order, so each expected list is simply the
    // matching stations in the order written above.
    const std::pair<StationFilter, Ids> cases[] = {
        {with([](auto& f) {
             // a has the two words in two separate tags and b has them in one; both count, because
             // the words are gathered over all tags of a station.
             f.tags = {"rock", "pop"};
         }),
         {"a", "b"}},
        {with([](auto& f) {
             // "jazz" finds c and d as a word within a longer tag, and "rocky" finds e.
             f.anyTags = {"jazz", "rocky"};
         }),
         {"c", "d", "e"}},
        {with([](auto& f) { f.tags = {"caf\u00e9"}; }), {"c"}},
        {with([](auto& f) {
             // Both conditions must hold. a and b each have "rock", and "pop" satisfies the second
             // set.
             f.tags = {"rock"}, f.anyTags = {"pop", "soul"};
         }),
         {"a", "b"}},
        {with([](auto& f) { f.tags = {"jazz"}, f.anyTags = {"soul"}; }), {"c"}},
        {with([](auto& f) {
             // Entries of several words must lie within one tag: "pop rock" finds b, but not a,
             // whose two words stand in different tags.
             f.anyTags = {"smooth jazz", "pop rock"};
         }),
         {"b", "d"}},
        {many, {"c"}},
    };
    for (const auto& [filter, expected] : cases) {
        SCOPED_TRACE(nlohmann::json(filter).dump());
        EXPECT_EQ(query(stations, filter, StationSort::popularity), expected);
    }
}

TEST(StationQuery, IndexCanBeQueriedRepeatedlyAndOwnsSharedStations) {
    // The vector is handed over through a shared pointer, so the index can hold on to it without
    // copying the stations.
    auto shared = std::make_shared<const std::vector<Station>>(makeAll({
        {.id = "a", .name = "Beta", .clicks = 1},
        {.id = "b", .name = "Alpha", .clicks = 2},
    }));
    const StationQuery::Index index(shared);
    // Gives up the test's own reference before the first query. From here on the index must keep
    // the stations alive by itself.
    shared.reset();
    // The second round asks the same index again, so whatever the first one prepared must still
    // give the same answer. Both sorts expect b first: "Alpha" comes before "Beta", and 2 clicks
    // beat 1.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ids(index.stationsAt(
                      index.run(allStations(), StationSort::name, std::nullopt, std::nullopt, {}, false))),
                  (Ids{"b", "a"}));
        EXPECT_EQ(ids(index.stationsAt(index.run(allStations(), StationSort::popularity, std::nullopt,
                                                 std::nullopt, {}, false))),
                  (Ids{"b", "a"}));
    }
}

TEST(StationQuery, IndexBuildsItsCachesOnceUnderConcurrentFirstUse) {
    std::vector<Fields> entries;
    // There are 37 different names and 11 click counts, so ties are common. Each third station has
    // no position and must be placed at the centroid of DE or FR, which brings the centroids into
    // the concurrent runs.
    for (int i = 0; i < 300; ++i) {
        entries.push_back({.id = std::to_string(i),
                           .name = "Radio " + std::to_string(i % 37),
                           .countryCode = i % 2 ? "DE" : "FR",
                           .clicks = i % 11,
                           .latitude = i % 3 ? std::optional<double>(i % 80) : std::nullopt,
                           .longitude = i % 3 ? std::optional<double>(i % 170) : std::nullopt});
    }
    const auto stations = makeAll(entries);
    StationFilter text = allStations();
    text.text = "radio 1";
    const StationQuery::Index index(stations);
    // Sized before any thread starts. Each thread writes its own element, so no lock is needed;
    // growing the vector meanwhile would move the elements away.
    std::vector<std::vector<uint32_t>> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value, as the loop changes it while the threads run. The rest is
        // captured by reference and stays valid because the threads are joined in this same scope.
        threads.emplace_back([&, t] {
            // The work repeats in steps of four: 0 sorts all stations by distance, 1 all by name,
            // 2 and 3 do the same with the text filter. Different threads thus ask for different
            // things first.
            const StationSort sort = t % 2 ? StationSort::name : StationSort::nearMe;
            results[t] = index.run(t % 4 < 2 ? allStations() : text, sort, std::nullopt, Coordinate(10, 10),
                                   {}, false);
            // The second answer replaces the first, so slots 2, 3, 6 and 7 end with the popularity
            // order. The earlier run still counts as concurrent use of the index.
            if (t % 4 >= 2)
                results[t] = index.run(text, StationSort::popularity, std::nullopt, std::nullopt, {}, false);
        });
    }
    // Must come before the results are read, both to have them complete and to make the threads'
    // writes visible here.
    for (auto& t : threads) t.join();
    for (size_t t = 0; t < results.size(); ++t) {
        SCOPED_TRACE(t);
        // Threads 4 to 7 repeat the work of 0 to 3 and must reach the same positions.
        EXPECT_EQ(results[t], results[t % 4]);
    }
    // Agreement among threads could still mean that all are wrong alike, so each kind of result is
    // also compared with a fresh query run on this thread alone.
    EXPECT_EQ(ids(index.stationsAt(results[1])),
              query(stations, allStations(), StationSort::name, std::nullopt, Coordinate(10, 10)));
    EXPECT_EQ(ids(index.stationsAt(results[0])),
              query(stations, allStations(), StationSort::nearMe, std::nullopt, Coordinate(10, 10)));
    EXPECT_EQ(ids(index.stationsAt(results[2])), query(stations, text, StationSort::popularity));
}

// ------------------------------------------------------------------------------------------------
// The prepared index against the plain query, over the real snapshot

namespace {

std::vector<Station> snapshotStations() {
    std::string bytes;
    // readFile gives a value that tests false on success. The check is an EXPECT because the fatal
    // ASSERT form can be used only in functions that return void.
    EXPECT_FALSE(files::readFile(std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json", bytes));
    return decodeStations(KitJSON::padded(bytes));
}

}  // namespace

TEST(StationQuery, PreparedIndexAgreesWithThePlainQueryOnTheSnapshot) {
    const std::vector<Station> stations = snapshotStations();
    // Guards the fixed positions 0, 10 and 500 read below, and makes sure the comparison is not
    // passed by a nearly empty list.
    ASSERT_GT(stations.size(), 1000u);
    // One index serves all combinations, so what it prepared for one filter or sort is in place
    // for the next. query() would build a new one each time and miss faults of that kind.
    const StationQuery::Index index(stations);
    const auto with = [](auto change) {
        StationFilter f;
        change(f);
        return f;
    };
    // Eleven filters, with seven sorts and explicit stations shown or hidden, make 154
    // comparisons. No expected lists are written down; the plain query supplies them, so the
    // snapshot can change without the test.
    const StationFilter filters[] = {
        StationFilter{},
        allStations(),
        with([](auto& f) { f.text = "jazz"; }),
        with([](auto& f) { f.text = "radio, fm"; }),
        with([](auto& f) { f.text = "a"; }),
        with([](auto& f) { f.text = "zzzzqqq"; }),
        with([](auto& f) {
            f.tags = {"rock"}, f.countries = {"DE", "US"};
        }),
        with([](auto& f) {
            // Combines a word condition with a number: a station needs one of the three words and
            // a bitrate of at least 128.
            f.anyTags = {"jazz", "soul", "blues"}, f.minBitrate = 128;
        }),
        with([](auto& f) {
            // The maximum also drops stations with unknown bitrate, so the index has to follow
            // that exception as well.
            f.languages = {"english", "german"}, f.codecs = {"AAC", "AAC+"}, f.maxBitrate = 128;
        }),
        with([](auto& f) { f.httpsOnly = true, f.popularNow = true; }),
        with([](auto& f) { f.hlsOnly = true, f.workingOnly = false; }),
    };
    // Taken from the snapshot itself, so the exclusion names stations that really exist in the
    // list.
    const TextSet excluding = {stations[0].id, stations[10].id, stations[500].id};
    for (const auto& filter : filters) {
        for (StationSort sort : stationSortAllCases) {
            for (bool hide : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << nlohmann::json(filter).dump() << " " << rawValue(sort) << " " << hide);
                const auto plain = ids(StationQuery::run(stations, filter, sort, std::nullopt,
                                                         Coordinate(48.2, 16.4), excluding, hide));
                const auto indexed = ids(index.stationsAt(
                    index.run(filter, sort, std::nullopt, Coordinate(48.2, 16.4), excluding, hide)));
                // Fatal, so the first mismatch ends the test and prints one pair of long lists,
                // together with the filter and sort from the trace above.
                ASSERT_EQ(plain, indexed);
            }
        }
    }
}
