/*
 * Pins the exact text HistoryExport::csv returns for a list of plays: a header line, then one line
 * per play with time, artist, title and station. The helpers at() and play() build the input, with
 * a fixed default time so that expected lines can be plain literals. Escaping is checked mainly
 * through the title, with a table of cases. The last test changes the process-wide TZ variable and
 * puts it back before it compares.
 */
#include "kit/library/HistoryExport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace tolvane {
namespace {

using namespace std::chrono;

// sys_days counts in UTC, so the result does not depend on the machine's time zone.
Date at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return time_point_cast<microseconds>(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} +
                                         seconds{s});
}

SongPlay play(std::optional<std::string> artist, std::string title, std::string station,
              Date heard = at(2026, 3, 1, 9, 30, 0)) {
    // The id is random, so the exact comparisons below would fail if it reached the output.
    return SongPlay{Uuid::random(), Song(std::move(artist), std::move(title)), "id-1", std::move(station),
                    heard};
}

TEST(HistoryExport, EmptyHistoryIsTheHeaderAndOneLineFeed) {
    EXPECT_EQ(HistoryExport::csv({}), "Heard,Artist,Title,Station\n");
}

TEST(HistoryExport, PlainLineAndMissingArtist) {
    EXPECT_EQ(
        HistoryExport::csv({play("Artist", "Title", "Radio One"), play(std::nullopt, "Only Title", "Two")}),
        "Heard,Artist,Title,Station\n"
        "2026-03-01T09:30:00Z,Artist,Title,Radio One\n"
        "2026-03-01T09:30:00Z,,Only Title,Two\n");
}

struct FieldCase {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    std::string title;
    std::string expected;
};

class HistoryExportField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(HistoryExportField, EscapesTheTitleField) {
    const auto& c = GetParam();
    EXPECT_EQ(HistoryExport::csv({play("A", c.title, "S")}),
              "Heard,Artist,Title,Station\n2026-03-01T09:30:00Z,A," + c.expected + ",S\n");
}

// A leading =, +, - or @ gets an apostrophe inside quotes. A space before the = or a combining
// mark on it turns the guard off. Line breaks, U+2028 and U+0085 included, force quotes, but a tab
// does not.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryExportField,
                         ::testing::Values(FieldCase{"Plain", "Hello World", "Hello World"},
                                           FieldCase{"Equals", "=SUM(A1)", "\"'=SUM(A1)\""},
                                           FieldCase{"Plus", "+1", "\"'+1\""},
                                           FieldCase{"MinusDigits", "-42", "\"'-42\""},
                                           FieldCase{"At", "@home", "\"'@home\""},
                                           FieldCase{"SpaceThenEquals", " =1", " =1"},
                                           FieldCase{"EqualsWithCombiningMark", "=\u0301x", "=\u0301x"},
                                           FieldCase{"Comma", "One, Two", "\"One, Two\""},
                                           FieldCase{"Quote", "Say \"Hi\"", "\"Say \"\"Hi\"\"\""},
                                           FieldCase{"GuardAndQuote", "=\"x\"", "\"'=\"\"x\"\"\""},
                                           FieldCase{"LineFeed", "a\nb", "\"a\nb\""},
                                           FieldCase{"CarriageReturn", "a\rb", "\"a\rb\""},
                                           FieldCase{"CrLf", "a\r\nb", "\"a\r\nb\""},
                                           FieldCase{"LineSeparator", "a\u2028b", "\"a\u2028b\""},
                                           FieldCase{"NextLine", "a\u0085b", "\"a\u0085b\""},
                                           FieldCase{"Tab", "a\tb", "a\tb"}, FieldCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryExport, EveryFieldIsEscapedOnItsOwn) {
    EXPECT_EQ(HistoryExport::csv({play("-Artist", "T", "Radio, Inc")}),
              "Heard,Artist,Title,Station\n2026-03-01T09:30:00Z,\"'-Artist\",T,\"Radio, Inc\"\n");
}

TEST(HistoryExport, HeardTimesAreUtcWithWholeSeconds) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; later, old is tested just for
    // null.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Pacific/Kiritimati", 1);
    ::tzset();
    // Kiritimati is 14 hours ahead, so local time would print 2000-01-01T13:59:59, and rounding
    // the 999 ms up would also reach 2000.
    const Date heard = at(1999, 12, 31, 23, 59, 59) + milliseconds(999);
    const auto text = HistoryExport::csv({play(std::nullopt, "T", "S", heard)});
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(text, "Heard,Artist,Title,Station\n1999-12-31T23:59:59Z,,T,S\n");
}

}  // namespace
}  // namespace tolvane
