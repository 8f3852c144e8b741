/*
 * Checks how a Catalog ages, how stations are taken out of it, how it is indexed by identifier,
 * when two catalogs are equal, and how its source maps to text and back. Each catalog is built
 * from a station list, a fetch date and a source, with testStation filling in the fields a test
 * leaves out. The dates derive from one fixed moment, so no result depends on the machine's clock.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "kit/base/ISODate.h"
#include "kit/directory/Catalog.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// A fixed moment lets the seven-day limit be tested to the microsecond. The parameter table below
// uses it, so it must stay defined above that table.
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
    // The label is printed on failure, because the generated case names alone do not tell which
    // row broke.
    EXPECT_EQ(Catalog({testStation({.id = "a"})}, fetched, source).needsRefresh(now), expected) << label;
}

// Seven days are 7 * 24 * 3600 = 604800 s. An age of exactly that is still fresh, and one
// microsecond more is stale, so the limit is not rounded to whole seconds. A directory catalog
// dated ahead of now has a negative age and counts as fresh, while a snapshot needs a refresh at
// either date.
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
    const Catalog catalog({testStation({.id = "a"}), testStation({.id = "b"})}, now,
                          Catalog::Source::directory);
    EXPECT_EQ(catalog.removing(std::set<std::string>{}), catalog);
}

TEST(Catalog, RemovingComparesIdentifiersExactlyAndKeepsOrder) {
    const Catalog catalog({testStation({.id = "a"}), testStation({.id = "abc"}), testStation({.id = "b"}),
                           testStation({.id = "c"}), testStation({.id = "b"})},
                          now, Catalog::Source::snapshot);
    // "ABC" does not match "abc", both stations called "b" go, and "zzz" matches nothing. That
    // leaves a, abc, c in their old order, with date and source carried over.
    const Catalog rest = catalog.removing(std::unordered_set<std::string>{"ABC", "b", "zzz"});
    EXPECT_EQ(rest, Catalog({testStation({.id = "a"}), testStation({.id = "abc"}), testStation({.id = "c"})},
                            now, Catalog::Source::snapshot));
}

TEST(Catalog, ByIDKeepsTheFirstOfTwoStationsWithOneIdentifier) {
    const Catalog catalog({testStation({.id = "a", .name = "First"}), testStation({.id = "b"}),
                           testStation({.id = "a", .name = "Second"})},
                          now, Catalog::Source::directory);
    const auto index = catalog.byID();
    // Three stations share two identifiers, so the later "a" must neither add an entry nor replace
    // the first.
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("a").name, "First");
    EXPECT_EQ(index.at("b").name, "Station b");
}

TEST(Catalog, EqualityTakesEveryField) {
    const Catalog catalog({testStation({.id = "a"})}, now, Catalog::Source::directory);
    EXPECT_EQ(catalog, Catalog({testStation({.id = "a"})}, now, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({testStation({.id = "a", .name = "Other"})}, now, Catalog::Source::directory));
    // The same station listed twice is a different catalog, so duplicates count in the comparison.
    EXPECT_NE(catalog,
              Catalog({testStation({.id = "a"}), testStation({.id = "a"})}, now, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({testStation({.id = "a"})}, now + 1s, Catalog::Source::directory));
    EXPECT_NE(catalog, Catalog({testStation({.id = "a"})}, now, Catalog::Source::snapshot));
}

TEST(Catalog, SourceRawValues) {
    for (const auto source : {Catalog::Source::snapshot, Catalog::Source::directory})
        EXPECT_EQ(Catalog::sourceFromRawValue(Catalog::rawValue(source)), source);
    EXPECT_EQ(Catalog::rawValue(Catalog::Source::directory), "directory");
    // Parsing is exact: an empty text, another case or a trailing space gives no source.
    for (const char* other : {"", "Snapshot", "directory ", "cache"})
        EXPECT_FALSE(Catalog::sourceFromRawValue(other).has_value()) << other;
}

}  // namespace
