/*
 * Checks how station records from a directory's JSON are read and written back. Text goes through
 * decodeStations, which skips elements that are no station but throws DecodingError when the text
 * itself is no JSON array; StationJSON::decodeAll and StationJSON::decode throw on a refused
 * element instead. Parameter tables then fix the rules for numbers, coordinates, texts and dates
 * one field at a time, through helpers that wrap a single object into a list. The last part
 * encodes stations and decodes them again, showing which values survive and which are changed by
 * the written form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "kit/base/ISODate.h"
#include "kit/station/StationJSON.h"

using namespace tolvane;
using KitJSON::DecodingError;

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, which
// decodeStations refuses with DecodingError, so a missing data file fails its test instead of
// passing with no stations.
std::string readData(const std::string& name) {
    std::ifstream in(std::string(TOLVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The station read from one object through the tolerant list reader, or nothing.
std::optional<Station> decodeOne(const std::string& object) {
    const std::vector<Station> stations = decodeStations("[" + object + "]");
    if (stations.empty()) return std::nullopt;
    // A fatal ASSERT cannot be used in a function that returns a value, so a surplus station is
    // recorded as a failure and the first one is still returned.
    EXPECT_EQ(stations.size(), 1u);
    return stations.front();
}

// The value is pasted in as raw JSON, so text must bring its own quotes: key votes with "128" in
// quotes gives {"stationuuid":"id-1","votes":"128"}, while a bare 128 gives a number.
Station decodeWith(const std::string& key, const std::string& json) {
    const auto station = decodeOne(R"({"stationuuid":"id-1",")" + key + "\":" + json + "}");
    EXPECT_TRUE(station.has_value()) << key << ": " << json;
    // Falls back to a default Station so that a refused record is reported as a failed check and
    // the caller can carry on, rather than ending in an exception from an empty optional.
    return station.value_or(Station{});
}

TEST(DecodeStations, LeavesOutElementsThatAreNoStation) {
    // Nine well-formed elements go in and two come out. A missing, numeric or empty identifier
    // costs only its own element, as does a value that is no object, and the good station after
    // them is still reached.
    const auto stations = decodeStations(R"([{"stationuuid":"a","name":"One"},
                                             {"name":"No id"},
                                             {"stationuuid":42,"name":"Number id"},
                                             5, null, "text", [], {"stationuuid":""},
                                             {"stationuuid":"b","name":"Two"}])");
    // Must be fatal, because the next lines index into the list.
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].id, "a");
    EXPECT_EQ(stations[1].id, "b");
}

// The reader does not merge records with the same identifier; a caller that needs unique ones has
// to do so itself.
TEST(DecodeStations, KeepsDuplicateIdentifiersInOrder) {
    const auto stations =
        decodeStations(R"([{"stationuuid":"a","name":"First"},{"stationuuid":"a","name":"Second"}])");
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].name, "First");
    EXPECT_EQ(stations[1].name, "Second");
}

// An array with nothing in it is a valid answer, unlike the empty or blank text in the failure
// cases below, which throws.
TEST(DecodeStations, EmptyArrayGivesNoStations) {
    EXPECT_TRUE(decodeStations(" [ ] ").empty());
}

class DecodeStationsFailure : public testing::TestWithParam<std::string> {};

TEST_P(DecodeStationsFailure, FailsOnBytesThatAreNoJSONArray) {
    EXPECT_THROW(decodeStations(GetParam()), DecodingError) << GetParam();
}

// Broken syntax fails the whole list, even when good elements come before it. The rows cover blank
// text, a top level that is no array, lists cut short, content after the closing bracket, bytes
// that are not UTF-8, an escape JSON does not know and a missing colon.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeStationsFailure,
                         testing::Values(std::string(), std::string("  \n"),
                                         std::string(R"({"stationuuid":"a"})"), std::string("5"),
                                         std::string("null"),
                                         std::string(R"([{"stationuuid":"a"},{"stationuuid":"b","name":)"),
                                         std::string(R"([{"stationuuid":"a"},{"stationuuid":"b"})"),
                                         std::string(R"([{"stationuuid":"a"}] [])"),
                                         std::string("[{\"stationuuid\":\"\xff\xfe\"}]"),
                                         std::string("[{\"stationuuid\":\"a\",\"name\":\"bad \\x escape\"}]"),
                                         std::string("[{\"stationuuid\" \"a\"}]")));

// Long lists are read and completed in parts; the result must be the same as for short ones.
std::string longList(size_t count, size_t brokenAt = SIZE_MAX) {
    // The default brokenAt matches no index, so the list is valid JSON. Every index with i % 7 ==
    // 3 (3, 10, 17 and so on) gets an object without an identifier. The others have a padded name
    // and their votes as text, so trimming and number reading are exercised too.
    std::string json = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) json += ',';
        // Tested before the modulo rule, so the broken element appears even at an index that would
        // otherwise only lack its identifier. The \q makes the text invalid JSON, which must fail
        // the list rather than drop one element.
        if (i == brokenAt)
            json += R"({"stationuuid":"x","name":"bad \q escape"})";
        else if (i % 7 == 3)
            json += R"({"name":"no id"})";
        else
            json += R"({"stationuuid":"s)" + std::to_string(i) + R"(","name":" Radio )" + std::to_string(i) +
                    R"( ","votes":")" + std::to_string(i) + R"("})";
    }
    return json + "]";
}

TEST(DecodeStations, LongListsKeepOrderAndLeaveOutRefusedElements) {
    for (const size_t count : {size_t{2047}, size_t{2048}, size_t{5000}, size_t{9999}}) {
        const auto stations = decodeStations(longList(count));
        size_t expected = 0;
        // Collects the comparison of thousands of elements in one flag, so a shifted list gives
        // one failure instead of a flood.
        bool same = true;
        for (size_t i = 0; i < count; ++i) {
            if (i % 7 == 3) continue;
            // Here i is the position in the input and expected the position in the result. They
            // drift apart by one at each refused element: input 4 belongs at result 3, because
            // input 3 was left out. The size check comes first so that a short result is never
            // indexed past its end.
            same = same && expected < stations.size() && stations[expected].id == "s" + std::to_string(i) &&
                   stations[expected].name == "Radio " + std::to_string(i) &&
                   stations[expected].votes == static_cast<int64_t>(i);
            ++expected;
        }
        EXPECT_EQ(stations.size(), expected) << count;
        EXPECT_TRUE(same) << count;
    }
}

// Tries a fault in the first, a middle and the last element, then a text cut in half. The final
// check needs a count: 3000 elements hold 428 full groups of seven with one refused in each, and
// the remaining 4 include one more at offset 3, so 3000 - 428 - 1 = 2571 stations are left.
TEST(DecodeStations, LongListThatIsNoJSONFailsWhereverTheFault) {
    for (const size_t brokenAt : {size_t{0}, size_t{1500}, size_t{4999}})
        EXPECT_THROW(decodeStations(longList(5000, brokenAt)), DecodingError) << brokenAt;
    std::string truncated = longList(5000);
    truncated.resize(truncated.size() / 2);
    EXPECT_THROW(decodeStations(truncated), DecodingError);
    // The reader is fine afterwards.
    EXPECT_EQ(decodeStations(longList(3000)).size(), 3000u - 3000u / 7 - (3000 % 7 > 3 ? 1 : 0));
}

// A strict list fails on the first element in its order that is no station, however its parts are
// shared out: each row puts two different faults into a list of plain stations.
struct StrictFaults {
    size_t count;
    // Must be smaller than laterAt, and both smaller than count; otherwise a row would expect the
    // wrong fault or leave one out.
    size_t firstAt;
    std::string first;
    size_t laterAt;
    std::string later;
    // The kind that belongs to the first fault. The two faults of a row need different kinds, or
    // the test could not tell which one was reported.
    DecodingError::Kind expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter in failures.
void PrintTo(const StrictFaults& c, std::ostream* out) {
    *out << c.count << " elements, " << c.first << " at " << c.firstAt << ", " << c.later << " at "
         << c.laterAt;
}

class StrictListFailure : public testing::TestWithParam<StrictFaults> {};

TEST_P(StrictListFailure, FailsOnItsFirstFaultyElement) {
    const StrictFaults& c = GetParam();
    std::string json = "[";
    for (size_t i = 0; i < c.count; ++i) {
        if (i > 0) json += ',';
        json += i == c.firstAt   ? c.first
                : i == c.laterAt ? c.later
                                 : R"({"stationuuid":"s)" + std::to_string(i) + R"("})";
    }
    json += "]";
    simdjson::ondemand::parser parser;
    // simdjson reads in blocks beyond the end of the text, so it needs a padded copy. Parsing on
    // demand happens while the array is walked, which means the parser, this buffer and the
    // document must all outlive the decodeAll call.
    const simdjson::padded_string padded(json);
    simdjson::ondemand::document document = parser.iterate(padded);
    simdjson::ondemand::array array = document.get_array();
    try {
        StationJSON::decodeAll(array);
        // Returning normally is a failure too; without this line a decodeAll that skipped faulty
        // elements would pass.
        ADD_FAILURE() << "no failure";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind, c.expected);
    }
}

// Valid JSON, but an object without a stationuuid: reported as dataCorrupted.
const std::string noIdentifier = R"({"name":"no id"})";
const std::string notAnObject = "5";
// The identifier is fine and the fault sits in a later value, so it shows only when the name is
// read or checked: reported as invalidJSON.
const std::string notJSON = R"({"stationuuid":"x","name":"bad \q escape"})";

// The order of the elements decides, not the severity of the fault. With a missing identifier at
// 100 and broken JSON at 3000, the answer is dataCorrupted, although the text as a whole is no
// JSON. The last row puts both faults side by side at the very end, 4998 before 4999.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictListFailure,
    testing::Values(
        StrictFaults{12, 2, notAnObject, 7, notJSON, DecodingError::Kind::typeMismatch},
        StrictFaults{12, 2, notJSON, 7, noIdentifier, DecodingError::Kind::invalidJSON},
        StrictFaults{5000, 100, noIdentifier, 3000, notJSON, DecodingError::Kind::dataCorrupted},
        StrictFaults{5000, 100, notJSON, 3000, notAnObject, DecodingError::Kind::invalidJSON},
        StrictFaults{5000, 2600, notAnObject, 4900, noIdentifier, DecodingError::Kind::typeMismatch},
        StrictFaults{5000, 4998, noIdentifier, 4999, notAnObject, DecodingError::Kind::dataCorrupted}));

// Decodes element by element with the strict function. The empty identifier must name its key and
// carry a fixed message, while the bare 7 is a type mismatch because it is no object.
TEST(StationDecode, RefusesEmptyIdentifierWithItsKey) {
    const std::string json = R"([{"stationuuid":"","name":"x"}, 7])";
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(json);
    auto document = parser.iterate(padded);
    auto array = document.get_array();
    size_t index = 0;
    for (auto element : array) {
        // The try block sits inside the loop so that the walk goes on to the second element after
        // the first has thrown.
        try {
            StationJSON::decode(element.value());
            ADD_FAILURE() << "element " << index << " was decoded";
        } catch (const DecodingError& error) {
            if (index == 0) {
                EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
                EXPECT_EQ(error.key, "stationuuid");
                EXPECT_STREQ(error.what(), "no stationuuid");
            } else {
                EXPECT_EQ(error.kind, DecodingError::Kind::typeMismatch);
            }
        }
        ++index;
    }
    // Confirms that both elements were visited; a loop that ended early would otherwise skip its
    // checks unnoticed.
    EXPECT_EQ(index, 2u);
}

// Only the empty text is refused as an identifier. Spaces are neither trimmed nor treated as
// empty, in contrast to the name, which is trimmed.
TEST(StationDecode, IdentifierOfSpacesIsKeptAsIs) {
    const auto station = decodeOne(R"({"stationuuid":" "})");
    ASSERT_TRUE(station.has_value());
    EXPECT_EQ(station->id, " ");
}

// Lenient::decode turns a refusal into an empty optional instead of an exception, so the position
// of each element is kept and the following one can still be read.
TEST(StationDecode, LenientWrapperHoldsNothingForARefusedObject) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(std::string(R"([{"name":"x"},{"stationuuid":"a"}])"));
    auto document = parser.iterate(padded);
    std::vector<bool> present;
    for (auto element : document.get_array())
        present.push_back(Station::Lenient::decode(element.value()).station.has_value());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(present, (std::vector<bool>{false, true}));
}

struct IntegerCase {
    const char* key;
    const char* json;  // nullptr: the key is missing
    // For the two boolean fields, hls and lastcheckok, this is 1 for true and 0 for false.
    int64_t expected;
};

class LenientInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(LenientInteger, ReadsNumbersDecimalTextAndBooleans) {
    const auto& [key, json, expected] = GetParam();
    // A null pointer selects an object with the identifier alone, which is a different case from
    // the JSON value null.
    const Station station = json ? decodeWith(key, json) : decodeOne(R"({"stationuuid":"id-1"})").value();
    const std::string k = key;
    // Converts each field to int64_t so that one table serves numbers and booleans. The last
    // branch takes whatever key is left, so a row with a new key needs its own branch here.
    const int64_t actual = k == "votes"        ? station.votes
                           : k == "bitrate"    ? station.bitrate
                           : k == "clickcount" ? station.clickCount
                           : k == "clicktrend" ? station.clickTrend
                           : k == "hls"        ? int64_t{station.hls}
                                               : int64_t{station.lastCheckOK};
    EXPECT_EQ(actual, expected) << key << ": " << (json ? json : "(missing)");
}

// Numbers are cut toward zero: 128.9 gives 128 and -9.9 gives -9. Text must be a whole decimal
// integer with at most one sign and no spaces, so "5.0" gives 0. Values out of range become 0 and
// are not clamped: 9.2233720368547758e18 rounds to 2^63, one above INT64_MAX, whereas its negative
// is exactly INT64_MIN and stays. A negative bitrate becomes 0. For hls, any integer other than
// zero means true, so -1 gives true but 0.5 is cut to 0 and gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, LenientInteger,
    testing::Values(
        IntegerCase{"votes", "128", 128}, IntegerCase{"votes", R"("128")", 128},
        IntegerCase{"votes", "128.9", 128}, IntegerCase{"votes", "-9.9", -9}, IntegerCase{"votes", "-0.5", 0},
        IntegerCase{"votes", "1.28e2", 128}, IntegerCase{"votes", R"(" 128")", 0},
        IntegerCase{"votes", R"("128 ")", 0}, IntegerCase{"votes", R"("true")", 0},
        IntegerCase{"votes", R"("+5")", 5}, IntegerCase{"votes", R"("-5")", -5},
        IntegerCase{"votes", R"("+-5")", 0}, IntegerCase{"votes", R"("--5")", 0},
        IntegerCase{"votes", R"("+")", 0}, IntegerCase{"votes", R"("")", 0},
        IntegerCase{"votes", R"("5.0")", 0}, IntegerCase{"votes", R"("1e3")", 0},
        IntegerCase{"votes", R"("0x10")", 0}, IntegerCase{"votes", R"("٣")", 0},
        IntegerCase{"votes", "true", 1}, IntegerCase{"votes", "false", 0}, IntegerCase{"votes", "null", 0},
        IntegerCase{"votes", nullptr, 0}, IntegerCase{"votes", "[1]", 0},
        IntegerCase{"votes", R"({"a":1})", 0}, IntegerCase{"votes", "9223372036854775807", INT64_MAX},
        IntegerCase{"votes", "-9223372036854775808", INT64_MIN},
        IntegerCase{"votes", "9223372036854775808", 0}, IntegerCase{"votes", "18446744073709551615", 0},
        IntegerCase{"votes", "123456789012345678901234567890", 0},
        IntegerCase{"votes", R"("9223372036854775807")", INT64_MAX},
        IntegerCase{"votes", R"("-9223372036854775808")", INT64_MIN},
        IntegerCase{"votes", R"("9223372036854775808")", 0}, IntegerCase{"votes", "1e30", 0},
        IntegerCase{"votes", "-1e30", 0}, IntegerCase{"votes", "1e400", 0},
        IntegerCase{"votes", "9.2233720368547758e18", 0},
        IntegerCase{"votes", "-9.2233720368547758e18", INT64_MIN}, IntegerCase{"clickcount", R"("77")", 77},
        IntegerCase{"clicktrend", "-7", -7}, IntegerCase{"bitrate", "-1", 0},
        IntegerCase{"bitrate", R"("192")", 192}, IntegerCase{"bitrate", "1e30", 0},
        IntegerCase{"bitrate", "true", 1}, IntegerCase{"bitrate", "null", 0},
        IntegerCase{"bitrate", nullptr, 0}, IntegerCase{"bitrate", "0.99", 0}, IntegerCase{"bitrate", "1", 1},
        IntegerCase{"hls", "true", 1}, IntegerCase{"hls", "2", 1}, IntegerCase{"hls", "-1", 1},
        IntegerCase{"hls", R"("1")", 1}, IntegerCase{"hls", R"("yes")", 0},
        IntegerCase{"hls", R"("true")", 0}, IntegerCase{"hls", "0.5", 0}, IntegerCase{"lastcheckok", "1", 1},
        IntegerCase{"lastcheckok", "0", 0}, IntegerCase{"lastcheckok", "[]", 0}));

struct CoordinateCase {
    const char* latitude;  // JSON, nullptr for a missing key
    const char* longitude;
    // Without a value, both fields of the station must be empty, even if one of the inputs was
    // good.
    std::optional<std::pair<double, double>> expected;
};

class Coordinate : public testing::TestWithParam<CoordinateCase> {};

TEST_P(Coordinate, KeepsBothOrNeither) {
    const auto& [latitude, longitude, expected] = GetParam();
    std::string object = R"({"stationuuid":"id-1")";
    // A null pointer leaves the key out altogether, while the text null writes the key with a JSON
    // null; both must lead to no coordinate.
    if (latitude) object += std::string(R"(,"geo_lat":)") + latitude;
    if (longitude) object += std::string(R"(,"geo_long":)") + longitude;
    // A bad coordinate must not cost the station itself: value() throws here if the record was
    // refused.
    const Station station = decodeOne(object + "}").value();
    const std::string label = std::string(latitude ? latitude : "-") + " / " + (longitude ? longitude : "-");
    if (expected) {
        // Fatal, because the next lines dereference both optionals.
        ASSERT_TRUE(station.hasCoordinate()) << label;
        EXPECT_EQ(*station.latitude, expected->first) << label;
        EXPECT_EQ(*station.longitude, expected->second) << label;
    } else {
        EXPECT_FALSE(station.latitude.has_value()) << label;
        EXPECT_FALSE(station.longitude.has_value()) << label;
    }
}

using LatLong = std::pair<double, double>;
// The pair 0/0 counts as no position, also with a negative zero, but a single zero is kept. The
// limits of 90 and 180 degrees are included. Text may hold a sign, an exponent or a hexadecimal
// float, so "0x1p5" is 1 * 2^5 = 32, but no spaces, trailing characters, nan or inf. The number
// 1e400 is too large for a double and drops the pair, whereas 1e-400 shrinks to 0 and is kept
// beside 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, Coordinate,
    testing::Values(
        CoordinateCase{"0", "0", std::nullopt}, CoordinateCase{"-0.0", "0", std::nullopt},
        CoordinateCase{"0", "12.5", LatLong{0, 12.5}}, CoordinateCase{"12.5", "0", LatLong{12.5, 0}},
        CoordinateCase{"91", "10", std::nullopt}, CoordinateCase{"10", "180.0001", std::nullopt},
        CoordinateCase{"-90", "-180", LatLong{-90, -180}}, CoordinateCase{"90", "180", LatLong{90, 180}},
        CoordinateCase{"45", nullptr, std::nullopt}, CoordinateCase{nullptr, "45", std::nullopt},
        CoordinateCase{"45", "null", std::nullopt}, CoordinateCase{"45", "true", std::nullopt},
        CoordinateCase{"45", "[10]", std::nullopt},
        CoordinateCase{R"("45.5")", R"("-3.25")", LatLong{45.5, -3.25}},
        CoordinateCase{R"("+45")", R"("1e1")", LatLong{45, 10}},
        CoordinateCase{R"("0x1p5")", "1", LatLong{32, 1}}, CoordinateCase{R"("45")", "10", LatLong{45, 10}},
        CoordinateCase{R"(" 45.5")", "10", std::nullopt}, CoordinateCase{R"("\n45.5")", "10", std::nullopt},
        CoordinateCase{R"("45.5 ")", "10", std::nullopt}, CoordinateCase{R"("45,5")", "10", std::nullopt},
        CoordinateCase{R"("")", "10", std::nullopt}, CoordinateCase{R"("45.5x")", "10", std::nullopt},
        CoordinateCase{R"("nan")", "10", std::nullopt}, CoordinateCase{R"("inf")", "10", std::nullopt},
        CoordinateCase{"45", R"("-infinity")", std::nullopt}, CoordinateCase{"1e400", "10", std::nullopt},
        CoordinateCase{"45", "1e-400", LatLong{45, 0}}));

TEST(StationDecode, TextKeysFollowTheirRules) {
    const auto station = decodeOne(R"({"stationuuid":"id-1",
        "name":"  Radio Eins \n",
        "url":"  http://example.org/stream  ",
        "url_resolved":"http://example.org/resolved",
        "homepage":" https://example.org ",
        "favicon":"https://example.org/logo.png",
        "tags":"Rock, Pop,,rock ",
        "country":"Germany",
        "countrycode":"de",
        "state":" Berlin ",
        "language":"English, ,Spanish,\t,",
        "codec":"aac+",
        "lastchangetime_iso8601":"2025-04-27T15:17:08Z",
        "unknown":{"nested":[1,2,{"x":null}]}})");
    ASSERT_TRUE(station.has_value());
    EXPECT_EQ(station->name, "Radio Eins");
    // Addresses keep their surrounding spaces, as does the state below; the name is trimmed at
    // both ends.
    EXPECT_EQ(station->url, "  http://example.org/stream  ");
    EXPECT_EQ(station->urlResolved, "http://example.org/resolved");
    EXPECT_EQ(station->homepage, " https://example.org ");
    EXPECT_EQ(station->favicon, "https://example.org/logo.png");
    // The list is split at commas, then each piece is trimmed and put in lower case. Empty pieces
    // vanish and a repeated tag keeps its first place, so "Rock, Pop,,rock " yields rock and pop.
    EXPECT_EQ(station->tags, (std::vector<std::string>{"rock", "pop"}));
    EXPECT_EQ(station->country, "Germany");
    EXPECT_EQ(station->countryCode, "DE");
    EXPECT_EQ(station->state, " Berlin ");
    // A piece holding only a space or a tab is dropped like an empty one.
    EXPECT_EQ(station->languages, (std::vector<std::string>{"english", "spanish"}));
    EXPECT_EQ(station->codec, "AAC+");
    EXPECT_EQ(station->lastChange, ISODate::parse("2025-04-27T15:17:08Z"));
    // The derived fields are those of the same record built directly.
    const Station built({.id = station->id,
                         .name = "Radio Eins",
                         .url = station->url,
                         .urlResolved = station->urlResolved,
                         .homepage = station->homepage,
                         .favicon = station->favicon,
                         .tags = {"Rock", " Pop", "rock "},
                         .country = "Germany",
                         .countryCode = "de",
                         .state = " Berlin ",
                         .languages = {"English", "Spanish"},
                         .codec = "aac+",
                         .lastChange = station->lastChange});
    // Comparing whole records shows that the constructor applies the same rules to tags,
    // languages, country code and codec as reading does. The name is given already trimmed,
    // because trimming it belongs to reading and not to the constructor.
    EXPECT_EQ(*station, built);
}

// A value of the wrong type acts as if its key were missing and never refuses the station. That
// includes tags sent as an array of strings and a date sent as a number: only the single
// comma-separated text and the ISO text are read.
TEST(StationDecode, UnreadableTextsTakeTheirDefaults) {
    const auto station = decodeOne(R"({"stationuuid":"id-1","name":5,"url":null,"tags":["rock","pop"],
        "language":{"a":"b"},"countrycode":true,"codec":[],"lastchangetime_iso8601":1745767028})");
    ASSERT_TRUE(station.has_value());
    EXPECT_EQ(*station, Station({.id = "id-1", .name = ""}));
}

class LastChange : public testing::TestWithParam<const char*> {};

// The station is kept and only its date stays empty; decodeWith already fails the test if the
// record is refused.
TEST_P(LastChange, TextThatIsNoDateTimeGivesNoDate) {
    const Station station = decodeWith("lastchangetime_iso8601", GetParam());
    EXPECT_FALSE(station.lastChange.has_value()) << GetParam();
}

// The accepted form needs a time, the letter T between date and time, and whole seconds: a date
// alone, a space as separator and a fraction such as .123 are all turned down.
INSTANTIATE_TEST_SUITE_P(Cases, LastChange,
                         testing::Values(R"("")", R"("2025-04-27")", R"("2025-04-27 15:17:08")",
                                         R"("2025-04-27T15:17:08.123Z")", R"("yesterday")", "null"));

TEST(StationDecode, EscapedKeysAndValuesAreRead) {
    const auto station = decodeOne(R"({"station\u0075uid":"id\"1","name":"Caf\u00e9 \ud83d\udcfb"})");
    ASSERT_TRUE(station.has_value());
    EXPECT_EQ(station->id, "id\"1");
    EXPECT_EQ(station->name, "Café 📻");
}

TEST(StationDecode, TextsAreReadAsWrittenWhateverTheSpacingAround) {
    // The url value ends in an escaped backslash, so the quote after it does close the string;
    // looking only at the single character before a quote would read on into the next key. The
    // country is made up of two escaped quotes, and the empty key at the end is ignored like other
    // unknown keys.
    const auto station = decodeOne(
        "{ \"stationuuid\" :\t\"id-1\" \n, \"name\":\"\" ,\"url\" : \"a\\\\\"\r\n,"
        "\"codec\":\"MP3\"  , \"country\" :\"\\\"\\\"\",\"\":\"x\"}");
    ASSERT_TRUE(station.has_value());
    EXPECT_EQ(station->id, "id-1");
    EXPECT_EQ(station->name, "");
    EXPECT_EQ(station->url, "a\\");
    EXPECT_EQ(station->codec, "MP3");
    EXPECT_EQ(station->country, "\"\"");
}

TEST(StationDecode, RealOddStationsFromTheDirectory) {
    const auto stations = decodeStations(readData("directory_odd_stations.json"));
    ASSERT_EQ(stations.size(), 7u);
    // A latitude without longitude drops both.
    EXPECT_FALSE(stations[0].latitude.has_value());
    EXPECT_FALSE(stations[1].latitude.has_value());
    EXPECT_EQ(stations[2].countryCode, "DE");
    EXPECT_EQ(stations[2].latitude, 48.137);
    EXPECT_EQ(stations[2].longitude, 11.576);
    EXPECT_EQ(stations[3].tags, (std::vector<std::string>{"dance"}));
    // A longitude of -273.16 is impossible: both go.
    EXPECT_FALSE(stations[4].latitude.has_value());
    EXPECT_FALSE(stations[4].longitude.has_value());
    EXPECT_EQ(stations[5].name, "28.2 GoodVibes Fm");
    // Trimming affects only the ends of a name, so a line break in the middle stays.
    EXPECT_EQ(stations[6].name, "All Time Independent Classics\nAll Time Independent Classics");
}

TEST(StationDecode, RealAnswerWithNullsAndEmptyTexts) {
    const auto stations = decodeStations(readData("stations_byuuid_4b27dd72_off0_lim1.json"));
    ASSERT_EQ(stations.size(), 1u);
    // Fields not named here take their defaults, and the comparison covers the whole record, so
    // what the answer holds for them must decode to those same defaults.
    const Station expected({.id = "4b27dd72-66ec-419f-9c96-58378ccfa6a7",
                            .name = "Integration test for radiobrowser4j - ignore",
                            .url = "https://github.com/sfuhrm/radiobrowser4j",
                            .homepage = "https://github.com/sfuhrm/radiobrowser4j",
                            .favicon = "https://github.com/favicon.ico",
                            .country = "Germany",
                            .countryCode = "DE",
                            .lastCheckOK = true,
                            .lastChange = ISODate::parse("2025-04-27T19:52:20Z")});
    EXPECT_EQ(stations[0], expected);
}

// Every real station of a directory answer survives writing and reading unchanged.
TEST(StationEncode, RealAnswerRoundTrips) {
    const auto stations = decodeStations(readData("stations_topclick_off0_lim128.json"));
    // Guards the comparison below, which would also succeed for a list that was empty from the
    // start.
    ASSERT_EQ(stations.size(), 128u);
    const KitJSON::Encoder encoder = KitJSON::makeEncoder();
    nlohmann::json array = nlohmann::json::array();
    for (const Station& station : stations) array.push_back(StationJSON::encode(station, encoder));
    // Compares the complete lists, so the order and number of stations must survive along with
    // their fields.
    EXPECT_EQ(decodeStations(encoder.encode(array)), stations);
}

// Compares the exact text. Keys come out in alphabetical order, booleans as 1 or 0, lists joined
// by commas, and empty texts are written rather than left out. The date carries 700 milliseconds
// that are cut off and not rounded: the output says 09:30:00, where rounding would give 09:30:01.
TEST(StationEncode, WritesTheDirectoryForm) {
    const Station station(
        {.id = "id-1",
         .name = "Radio",
         .url = "http://a",
         .tags = {"rock", "pop"},
         .countryCode = "nl",
         .languages = {"dutch", "english"},
         .codec = "mp3",
         .bitrate = 128,
         .hls = true,
         .votes = -3,
         .clickCount = 9,
         .clickTrend = -2,
         .latitude = 52.5,
         .longitude = 4.25,
         .lastChange = ISODate::parse("2026-03-01T09:30:00Z").value() + std::chrono::microseconds{700'000}});
    const std::string text =
        KitJSON::makeEncoder().encode(StationJSON::encode(station, KitJSON::makeEncoder()));
    EXPECT_EQ(
        text,
        R"({"bitrate":128,"clickcount":9,"clicktrend":-2,"codec":"MP3","country":"","countrycode":"NL",)"
        R"("favicon":"","geo_lat":52.5,"geo_long":4.25,"hls":1,"homepage":"","language":"dutch,english",)"
        R"("lastchangetime_iso8601":"2026-03-01T09:30:00Z","lastcheckok":0,"name":"Radio","state":"",)"
        R"("stationuuid":"id-1","tags":"rock,pop","url":"http://a","url_resolved":"","votes":-3})");
}

TEST(StationEncode, AbsentValuesHaveNoKey) {
    const nlohmann::json object =
        StationJSON::encode(Station({.id = "id-1", .name = "Radio"}), KitJSON::makeEncoder());
    // Eighteen keys are written even for a nearly empty station. Only the two coordinates and the
    // date are optional, and the derived searchKey and isExplicit are not stored.
    EXPECT_EQ(object.size(), 18u);
    for (const char* key : {"geo_lat", "geo_long", "lastchangetime_iso8601", "searchKey", "isExplicit"})
        EXPECT_FALSE(object.contains(key)) << key;
    // Relies on the values 0 to 17 of Station::Keys being exactly the keys that are always
    // written. A new optional key must therefore not get a value below 18, and a new permanent one
    // changes both counts here.
    for (int k = 0; k < 18; ++k)
        EXPECT_TRUE(object.contains(StationJSON::keyText(static_cast<Station::Keys>(k)))) << k;
}

struct RoundTripCase {
    const char* label;
    Station station;
    // False marks a value that the written form cannot carry unchanged. Such a station must still
    // be read back, only not as an equal one.
    bool comesBackEqual;
};

// Failures and test listings name the case rather than dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.label;
}

class StationRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(StationRoundTrip, ReadsBackWhatItWrote) {
    const auto& [label, station, comesBackEqual] = GetParam();
    const KitJSON::Encoder encoder = KitJSON::makeEncoder();
    const auto back = decodeOne(encoder.encode(StationJSON::encode(station, encoder)));
    ASSERT_TRUE(back.has_value()) << label;
    // Checks the flag in both directions, so a row marked false fails as soon as its value starts
    // to survive.
    EXPECT_EQ(*back == station, comesBackEqual) << label;
}

// Fills the other fields with values that survive writing and reading, so the outcome of a row
// depends only on the tags, date and name passed in.
Station withTagsAndDate(std::vector<std::string> tags, std::optional<Date> date, std::string name = "Radio") {
    return Station({.id = "id-1",
                    .name = std::move(name),
                    .url = "http://a",
                    .urlResolved = "http://b",
                    .homepage = "https://c",
                    .favicon = "https://d/x.png",
                    .tags = std::move(tags),
                    .country = "Belgium",
                    .countryCode = "be",
                    .state = "Flanders",
                    .languages = {"dutch", "french"},
                    .codec = "aac",
                    .bitrate = 64,
                    .lastCheckOK = true,
                    .votes = 12,
                    .clickCount = 345,
                    .clickTrend = -6,
                    .latitude = 51.05,
                    .longitude = 3.72,
                    .lastChange = date});
}

// The single tag "rock,pop" is written with its comma and read as two tags. The spaces around "
// Radio " are trimmed on reading, and the 5 milliseconds are lost because dates are written in
// whole seconds. The extreme row demands that 64-bit limits are never passed through a double,
// that the latitude keeps all its digits, and that the distant past has a date text which can be
// read again.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationRoundTrip,
    testing::Values(RoundTripCase{"normalised",
                                  withTagsAndDate({"Jazz", "hiphop"}, ISODate::parse("2025-01-02T03:04:05Z")),
                                  true},
                    RoundTripCase{"tag with comma", withTagsAndDate({"rock,pop"}, std::nullopt), false},
                    RoundTripCase{"untrimmed name", withTagsAndDate({}, std::nullopt, " Radio "), false},
                    RoundTripCase{"fraction of a second",
                                  withTagsAndDate({}, ISODate::parse("2025-01-02T03:04:05Z").value() +
                                                          std::chrono::milliseconds{5}),
                                  false},
                    RoundTripCase{"extreme numbers",
                                  Station({.id = "id",
                                           .name = "n",
                                           .bitrate = INT64_MAX,
                                           .hls = true,
                                           .lastCheckOK = true,
                                           .votes = INT64_MIN,
                                           .clickCount = INT64_MAX,
                                           .clickTrend = INT64_MIN,
                                           .latitude = -89.999999999999,
                                           .longitude = 179.5e0,
                                           .lastChange = ISODate::distantPast}),
                                  true}));

TEST(StationEncode, CoordinateThatIsNotFiniteIsLeftOutInsteadOfFailingTheSave) {
    // Covers a bad latitude, a bad longitude and both at once; one value that is not finite takes
    // its good partner with it, matching the rule of both or neither used in reading.
    for (const auto& [latitude, longitude] :
         {std::pair{std::nan(""), 4.0}, std::pair{10.0, HUGE_VAL}, std::pair{-HUGE_VAL, std::nan("")}}) {
        Station station = Station({.id = "id-1", .name = "Radio"});
        // Sets the fields after construction, so that encode itself has to cope with the values
        // whatever the constructor does with them. JSON has no notation for NaN or infinity.
        station.latitude = latitude;
        station.longitude = longitude;
        const nlohmann::json json = StationJSON::encode(station, KitJSON::makeEncoder());
        EXPECT_FALSE(json.contains("geo_lat"));
        EXPECT_FALSE(json.contains("geo_long"));
        EXPECT_EQ(json.at("stationuuid"), "id-1");
    }
}

}  // namespace
