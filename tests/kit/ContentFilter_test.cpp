/*
 * Checks the setting that hides explicit stations: how it is loaded from and saved to a settings
 * store, and how it then decides on stations and plain texts. Loading falls back to hiding unless
 * a real bool says otherwise. Each store lives in memory and is made anew for each case, so no
 * stored value leaks from one case to the next.
 */
#include "kit/station/ContentFilter.h"
#include "tests/support/TestStation.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// Reduces stations to their identifiers, so one comparison checks both which stations remain and
// their order.
std::vector<std::string> ids(const std::vector<Station>& stations) {
    std::vector<std::string> out;
    for (const auto& s : stations) out.push_back(s.id);
    return out;
}

}  // namespace

TEST(ContentFilter, LoadTakesOnlyAStoredBool) {
    // Each pair holds the stored value and the expected hideExplicit. A stored bool false is the
    // one value that turns hiding off; the text "false", the integer 0 and 0.0 are not converted
    // and leave it on.
    const std::pair<std::optional<SettingValue>, bool> cases[] = {
        {std::nullopt, true},
        {SettingValue(false), false},
        {SettingValue(true), true},
        {SettingValue(std::string("false")), true},
        {SettingValue(std::string("0")), true},
        {SettingValue(std::string("NO")), true},
        {SettingValue(std::string("")), true},
        {SettingValue(int64_t{0}), true},
        {SettingValue(0.0), true},
    };
    for (const auto& [stored, hide] : cases) {
        MemorySettingsStore store;
        // For nullopt nothing is written, which covers a store without the key.
        if (stored) store.setValue(ContentFilter::defaultsKey(), *stored);
        // The index names the stored alternative in a failure message, and 99 marks the case with
        // nothing stored.
        EXPECT_EQ(ContentFilter::load(store).hideExplicit, hide) << (stored ? stored->index() : 99);
    }
    EXPECT_EQ(ContentFilter::defaultsKey(), "hideExplicitStations");
}

TEST(ContentFilter, SavedValueReadsBackAsABool) {
    for (const bool hide : {false, true}) {
        MemorySettingsStore store;
        ContentFilter(hide).save(store);
        // Reading by the literal key, not through defaultsKey(), ties the test to the name under
        // which settings are kept.
        const auto stored = store.value("hideExplicitStations");
        ASSERT_TRUE(stored);
        // Must hold before std::get below, which throws if another type is stored.
        ASSERT_TRUE(std::holds_alternative<bool>(*stored));
        EXPECT_EQ(std::get<bool>(*stored), hide);
        EXPECT_EQ(ContentFilter::load(store), ContentFilter(hide));
    }
}

TEST(ContentFilter, ApplyAllowsAndHidesFollowTheSetting) {
    const std::vector<Station> stations = {
        testStation({.id = "a", .name = "Jazz FM", .lastCheckOK = true}),
        testStation({.id = "b", .name = "Hot Sex FM", .lastCheckOK = true}),
        testStation({.id = "c", .name = "Classic Rock", .lastCheckOK = true}),
        testStation({.id = "d", .name = "18+ Club", .lastCheckOK = true})};
    // The expected lists below rest on b and d being explicit, so the test stops here if they are
    // not.
    ASSERT_TRUE(stations[1].isExplicit());
    ASSERT_TRUE(stations[3].isExplicit());

    const ContentFilter off(false), on(true);
    EXPECT_EQ(ids(off.apply(stations)), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ids(on.apply(stations)), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(on.apply({}).empty());

    for (const auto& s : stations) {
        EXPECT_TRUE(off.allows(s));
        EXPECT_FALSE(off.hides(s));
        EXPECT_EQ(on.allows(s), !s.isExplicit()) << s.name;
        EXPECT_EQ(on.hides(s), s.isExplicit()) << s.name;
    }
    EXPECT_TRUE(off.allowsText("Hot Sex FM"));
    EXPECT_FALSE(on.allowsText("Hot Sex FM"));
    // The filter honours the exceptions of the word tables, so this text passes although it
    // contains "Sex".
    EXPECT_TRUE(on.allowsText("Sex Pistols Radio"));
    EXPECT_TRUE(ContentFilter().hideExplicit);
}

TEST(ContentFilter, ComparesAndHashesByItsField) {
    EXPECT_EQ(ContentFilter(true), ContentFilter());
    EXPECT_NE(ContentFilter(true), ContentFilter(false));
    // A hash may in general collide for unequal values; here the two possible settings are
    // required to differ.
    EXPECT_NE(std::hash<ContentFilter>{}(ContentFilter(true)),
              std::hash<ContentFilter>{}(ContentFilter(false)));
}
