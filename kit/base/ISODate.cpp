/*
 * Converts between text and a Date by way of a count of days since 1970-01-01 and the seconds
 * within the day. Parsing checks the fixed layout, then the field ranges, then the zone, and only
 * then computes; formatting runs the opposite way and produces UTC. Both rest on a pair of inverse
 * calendar functions, and nothing here keeps state between calls.
 */
#include "kit/base/ISODate.h"

#include <cstdint>

namespace tolvane::ISODate {

namespace {

constexpr int64_t secondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil algorithms,
// on 64-bit integers so that no Date can overflow them).
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years start in March here, so that the leap day comes last: February 2024 counts as part of
    // 2023.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: April gives (153 * 1 + 2) / 5 = 31, so 1 April is day 31.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t year;
    int month;
    int day;
};

constexpr Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 0 goes through as era 4, yoe 369, doy
    // 306 and mp 10, which is 1 January 1970.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(1, 1, 1) * secondsPerDay == -62'135'596'800);

constexpr bool isLeap(int64_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// m must be 1 to 12, as it indexes the table; parse tests the month before calling.
constexpr int daysInMonth(int64_t y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` ASCII digits at `pos`.
bool digits(std::string_view s, size_t pos, size_t count, int& value) {
    if (pos + count > s.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// The sign is not counted in the width: -5 at width 4 becomes -0005.
void appendPadded(std::string& out, int64_t value, int width) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

}  // namespace

std::optional<Date> parse(std::string_view s) {
    int year, month, day, hour, minute, second;
    // Nineteen characters of date and time plus at least one of zone; this keeps the fixed indexes
    // below inside the text.
    if (s.size() < 20) return std::nullopt;
    if (!digits(s, 0, 4, year) || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    int offsetSeconds = 0;
    const std::string_view zone = s.substr(19);
    if (zone != "Z") {
        int offsetHours, offsetMinutes;
        const bool colon = zone.size() == 6 && zone[3] == ':';
        if (!(colon || zone.size() == 5) || (zone[0] != '+' && zone[0] != '-') ||
            !digits(zone, 1, 2, offsetHours) || !digits(zone, colon ? 4 : 3, 2, offsetMinutes) ||
            offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    }

    // A positive offset is ahead of UTC, so it is subtracted: 10:30+01:00 is 09:30Z.
    const int64_t seconds =
        daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date{std::chrono::seconds{seconds}};
}

std::string format(Date date) {
    const int64_t seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    int64_t days = seconds / secondsPerDay;
    int64_t rest = seconds % secondsPerDay;
    // Division rounds toward zero, so times before 1970 need the day moved back: -1 second gives
    // day -1 and rest 86399, which is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    const Civil civil = civilFromDays(days);
    std::string out;
    out.reserve(20);
    appendPadded(out, civil.year, 4);
    out += '-';
    appendPadded(out, civil.month, 2);
    out += '-';
    appendPadded(out, civil.day, 2);
    out += 'T';
    appendPadded(out, rest / 3600, 2);
    out += ':';
    appendPadded(out, rest / 60 % 60, 2);
    out += ':';
    appendPadded(out, rest % 60, 2);
    out += 'Z';
    return out;
}

}  // namespace tolvane::ISODate
