#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "kit/directory/Catalog.h"
#include "kit/base/ISODate.h"

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

Station station(std::string id, std::string name = "Radio") {
    return Station(std::move(id), std::move(name), "", "", "", "", {}, "", "", "", {}, "", 0, false, false, 0,
                   0, 0, std::nullopt, std::nullopt, std::nullopt);
}

const Date now = ISODate::parse("2026-03-01T09:30:00Z").value();

struct RefreshCase {
    const char* label;
    Catalog::Source source;
    Date fetched;
    bool expected;
};

class CatalogNeedsRefresh : public testing::TestWithParam<RefreshCase> {};

TEST_P(CatalogNeedsRefresh, SnapshotAlwaysDirectoryAfterSevenDays) {
    const auto& [label, source, fetched, expected] = GetParam();
    EXPECT_EQ(Catalog({station("a")}, fetched, source).needsRefresh(now), expected) << label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogNeedsRefresh,
    testing::Values(RefreshCase{"snapshot fetched now", Catalog::Source::snapshot, now, true},
                    RefreshCase{"snapshot from the future", Catalog::Source::snapshot, now + 24h, true},
                    RefreshCase{"directory exactly 7 days", Catalog::Source::directory, now - 604800s, false},
                    RefreshCase{"directory 7 days and 1 s", Catalog::Source::directory, now - 604801s, true},
                    RefreshCase{"directory 7 days and 1 us", Catalog::Source::directory,
                                now - 604800s - std::chrono::microseconds{1}, true},
                    RefreshCase{"directory from the future", Catalog::Source::directory, now + 1s, false},
                    RefreshCase{"directory in the distant past", Catalog::Source::directory,
                                ISODate::distantPast, true}));

TEST(Catalog, RemovingAnEmptySetGivesAnEqualCatalog) {
    const Catalog catalog({station("a"), station("b")}, now, Catalog::Source::directory);
    EXPECT_EQ(catalog.removing(std::set<std::string>{}), catalog);
}

TEST(Catalog, RemovingComparesIdentifiersExactlyAndKeepsOrder) {
    const Catalog catalog({station("a"), station("abc"), station("b"), station("c"), station("b")}, now,
                          Catalog::Source::snapshot);
    const Catalog rest = catalog.removing(std::unordered_set<std::string>{"ABC", "b", "zzz"});
    EXPECT_EQ(rest, Catalog({station("a"), station("abc"), station("c")}, now, Catalog::Source::snapshot));
}

TEST(Catalog, ByIDKeepsTheFirstOfTwoStationsWithOneIdentifier) {
    const Catalog catalog({station("a", "First"), station("b"), station("a", "Second")}, now,
                          Catalog::Source::directory);
    const auto index = catalog.byID();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("a").name, "First");
    EXPECT_EQ(index.at("b").name, "Radio");
}

TEST(Catalog, EqualityTakesEveryField) {
    const Catalog catalog({station("a")}, now, Catalog::Source::directory);
    EXPECT_EQ(catalog, Catalog({station("a")}, now, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({station("a", "Other")}, now, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({station("a"), station("a")}, now, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({station("a")}, now + 1s, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({station("a")}, now, Catalog::Source::snapshot));
}

TEST(Catalog, SourceRawValues) {
    for (const auto source : {Catalog::Source::snapshot, Catalog::Source::directory})
        EXPECT_EQ(Catalog::sourceFromRawValue(Catalog::rawValue(source)), source);
    EXPECT_EQ(Catalog::rawValue(Catalog::Source::directory), "directory");
    for (const char* other : {"", "Snapshot", "directory ", "cache"})
        EXPECT_FALSE(Catalog::sourceFromRawValue(other).has_value()) << other;
}

}  // namespace
