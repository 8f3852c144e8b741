/*
 * Checks how stations are counted per facet value and how a saved search keeps its filter and
 * sort. The counting tests pass a function that returns a station's values, such as its languages,
 * and compare the ordered counts. The collection tests encode a sample to JSON, decode it back,
 * damage it to see decoding fail, and sort stations through a collection.
 */
#include "kit/query/SmartCollection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit/query/FacetCounts.h"
#include "tests/support/TestStation.h"

namespace tolvane {
namespace {

const auto country = [](const Station& s) { return std::vector<std::string>{s.countryCode}; };
// The written return type makes this return a reference; without it the lambda would copy the list
// on each call.
const auto languages = [](const Station& s) -> const std::vector<std::string>& { return s.languages; };

TEST(FacetCounts, NoStationsGiveNoCounts) {
    EXPECT_TRUE(StationQuery::facetCounts({}, country).empty());
}

TEST(FacetCounts, OrderedByCountThenValueAndEmptyValuesSkipped) {
    std::vector<Station> stations;
    // DE and AT both occur three times, so the tie is settled by value, AT first. The stations
    // share one id, so counting does not go by id.
    for (const char* code : {"DE", "AT", "DE", "AT", "CH", "DE", "AT", "CH", "CH", "CH", "", ""})
        stations.push_back(testStation({.id = "s", .countryCode = code}));
    EXPECT_EQ(StationQuery::facetCounts(stations, country),
              (std::vector<FacetCount>{{"CH", 4}, {"AT", 3}, {"DE", 3}}));
}

TEST(FacetCounts, EachStationCountsOncePerValue) {
    const std::vector<Station> stations{
        testStation({.id = "1", .languages = {"english", "english", "german"}}),
        testStation({.id = "2", .languages = {"english"}})};
    EXPECT_EQ(StationQuery::facetCounts(stations, languages),
              (std::vector<FacetCount>{{"english", 2}, {"german", 1}}));
}

TEST(FacetCounts, CanonicallyEquivalentValuesAreOneValueInCodePointOrder) {
    const std::vector<Station> stations{
        testStation({.id = "1", .languages = {"espa\u00F1ol"}}),
        testStation({.id = "2", .languages = {"espan\u0303ol"}}),
        testStation({.id = "3", .languages = {"\u00E9we"}, .lastCheckOK = true}),
        testStation({.id = "4", .languages = {"zulu"}})};
    const auto counts = StationQuery::facetCounts(stations, languages);
    ASSERT_EQ(counts.size(), 3u);
    // Either spelling may be the one reported, so it is normalized before comparing. The count of
    // 2 shows that the composed and decomposed forms were merged.
    EXPECT_EQ(text::nfc(counts[0].value), "espa\u00F1ol");
    EXPECT_EQ(counts[0].count, 2);
    // Both remaining values have count 1. The z is U+007A and the accented e is U+00E9, so code
    // point order puts zulu first.
    EXPECT_EQ(counts[1].value, "zulu");
    EXPECT_EQ(counts[2].value, "\u00E9we");
}

// Each call draws a new random id, so a test must hold on to one sample to compare against it.
SmartCollection sample() {
    StationFilter filter;
    filter.text = "jazz";
    filter.countries = {"DE", "AT"};
    filter.maxBitrate = 320;
    filter.httpsOnly = true;
    return SmartCollection(Uuid::random(), "Late jazz", filter, StationSort::nearMe, "moon");
}

TEST(SmartCollection, RoundTripsThroughJSONWithItsIdentifier) {
    const SmartCollection c = sample();
    const std::string json = c.encode();
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(json.rfind(R"({"filter":{)", 0), 0u) << json;
    EXPECT_NE(json.find(R"("id":")" + c.id.text() + "\""), std::string::npos) << json;
    EXPECT_NE(json.find(R"("sort":"nearMe")"), std::string::npos) << json;
    const SmartCollection back = SmartCollection::decode(json);
    EXPECT_EQ(back, c);
    EXPECT_EQ(std::hash<SmartCollection>{}(back), std::hash<SmartCollection>{}(c));
}

TEST(SmartCollection, StrictReading) {
    const std::string good = sample().encode();
    const auto without = [&](const std::string& key) {
        auto j = nlohmann::json::parse(good);
        j.erase(key);
        return j.dump();
    };
    const auto with = [&](const std::string& key, nlohmann::json value) {
        auto j = nlohmann::json::parse(good);
        j[key] = std::move(value);
        return j.dump();
    };
    auto noWorkingOnly = nlohmann::json::parse(good);
    noWorkingOnly["filter"].erase("workingOnly");
    // Missing keys, wrong types, an unknown sort and a gap inside the filter must all throw rather
    // than fall back to a default.
    for (const std::string& bad :
         {without("id"), without("name"), without("filter"), without("sort"), without("symbol"),
          with("sort", "loudest"), with("sort", 3), with("id", "not-a-uuid"), with("name", nullptr),
          with("symbol", 5), noWorkingOnly.dump(), std::string("[]")})
        EXPECT_ANY_THROW(SmartCollection::decode(bad)) << bad;
}

TEST(SmartCollection, StationsUseTheSortsOwnDirection) {
    auto a = testStation({.id = "a", .name = "Alpha", .lastCheckOK = true});
    a.votes = 1;
    auto b = testStation({.id = "b", .name = "Bravo", .lastCheckOK = true});
    b.votes = 10;
    SmartCollection c(Uuid::random(), "C", StationFilter(), StationSort::name, "star");
    // Stations go in against the expected order, so an unsorted result fails. Names ascend, while
    // votes descend, 10 before 1.
    auto names = c.stations({b, a}, {}, std::nullopt, false);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].id, "a");
    c.sort = StationSort::votes;
    auto votes = c.stations({a, b}, {}, std::nullopt, false);
    ASSERT_EQ(votes.size(), 2u);
    EXPECT_EQ(votes[0].id, "b");
}

}  // namespace
}  // namespace tolvane
