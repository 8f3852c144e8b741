/*
 * Checks ISODate in both directions, with expected instants written as Unix seconds. One
 * parameterised suite feeds texts to parse and expects either an exact instant or a refusal; the
 * other feeds dates to format and expects exact text. The last test chains the two, so what format
 * writes must be something parse accepts. Both ends of the four-digit year range, 0001 and 9999,
 * appear in each direction.
 */
#include <gtest/gtest.h>

#include "kit/base/ISODate.h"

using namespace tolvane;

namespace {

Date at(int64_t unixSeconds) {
    return Date{std::chrono::seconds{unixSeconds}};
}

struct ParseCase {
    const char* text;
    // Empty when the text must be refused. Zero is a real expectation, the epoch itself, so the
    // test asks whether a value is present and not whether it is non-zero.
    std::optional<int64_t> unixSeconds;
};

class ISODateParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ISODateParse, ReadsInternetDateTimesOnly) {
    const auto& [text, expected] = GetParam();
    const std::optional<Date> date = ISODate::parse(text);
    if (expected) {
        // Stops here on a refusal, since the next line dereferences the date.
        ASSERT_TRUE(date.has_value()) << text;
        EXPECT_EQ(*date, at(*expected)) << text;
    } else {
        EXPECT_FALSE(date.has_value()) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ISODateParse,
    testing::Values(
        ParseCase{"2025-04-27T15:17:08Z", 1745767028}, ParseCase{"1970-01-01T00:00:00Z", 0},
        ParseCase{"1969-12-31T23:59:59Z", -1}, ParseCase{"2024-02-29T23:59:59Z", 1709251199},
        ParseCase{"0001-01-01T00:00:00Z", -62135596800}, ParseCase{"9999-12-31T23:59:59Z", 253402300799},
        // Offsets move the instant to UTC.
        ParseCase{"2026-03-01T09:30:00+01:30", 1772352000}, ParseCase{"2026-03-01T09:30:00-0130", 1772362800},
        // Not internet date-times.
        ParseCase{"", std::nullopt}, ParseCase{"2025-04-27", std::nullopt},
        ParseCase{"2025-04-27T15:17:08", std::nullopt}, ParseCase{"2025-04-27 15:17:08Z", std::nullopt},
        ParseCase{"2025-04-27T15:17:08.5Z", std::nullopt}, ParseCase{"2025-04-27T15:17Z", std::nullopt},
        ParseCase{"2025-04-27T15:17:08ZZ", std::nullopt}, ParseCase{" 2025-04-27T15:17:08Z", std::nullopt},
        ParseCase{"2025-4-27T15:17:08Z", std::nullopt}, ParseCase{"+025-04-27T15:17:08Z", std::nullopt},
        ParseCase{"2025-04-27T15:17:08+1", std::nullopt},
        // Impossible fields.
        ParseCase{"2023-02-29T00:00:00Z", std::nullopt}, ParseCase{"1900-02-29T00:00:00Z", std::nullopt},
        ParseCase{"2025-13-01T00:00:00Z", std::nullopt}, ParseCase{"2025-00-10T00:00:00Z", std::nullopt},
        ParseCase{"2025-04-31T00:00:00Z", std::nullopt}, ParseCase{"2025-04-27T24:00:00Z", std::nullopt},
        ParseCase{"2025-04-27T23:60:00Z", std::nullopt}, ParseCase{"2025-04-27T23:59:60Z", std::nullopt},
        ParseCase{"2025-04-27T23:59:59+24:00", std::nullopt}));

struct FormatCase {
    Date date;
    const char* text;
};

class ISODateFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ISODateFormat, WritesUTCToTheWholeSecondBelow) {
    EXPECT_EQ(ISODate::format(GetParam().date), GetParam().text);
}

// Fractions round towards the past, not towards zero: one microsecond before the epoch is 23:59:59
// of the day before, and 999,999 microseconds after 09:30:00 is still 09:30:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ISODateFormat,
    testing::Values(FormatCase{at(1772357400), "2026-03-01T09:30:00Z"},
                    FormatCase{at(1772357400) + std::chrono::microseconds{999'999}, "2026-03-01T09:30:00Z"},
                    FormatCase{at(0) - std::chrono::microseconds{1}, "1969-12-31T23:59:59Z"},
                    FormatCase{ISODate::distantPast, "0001-01-01T00:00:00Z"},
                    FormatCase{at(1709251199), "2024-02-29T23:59:59Z"},
                    FormatCase{at(253402300799), "9999-12-31T23:59:59Z"}));

TEST(ISODate, FormatThenParseKeepsWholeSeconds) {
    // The epoch, the leap day of 2000, the first second of year 1 and the last of 2099. The
    // quarter second added to each is lost in format, so parse returns s itself, also for the
    // negative value.
    for (int64_t s : {int64_t{0}, int64_t{951782400}, int64_t{-62135596800}, int64_t{4102444799}}) {
        const Date date = at(s) + std::chrono::microseconds{250'000};
        EXPECT_EQ(ISODate::parse(ISODate::format(date)), at(s)) << s;
    }
}

}  // namespace
