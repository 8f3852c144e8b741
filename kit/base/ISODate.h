#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/base/Date.h"

// Internet date-times (RFC 3339 profile of ISO 8601) as the kit reads and writes them:
// "2026-03-01T09:30:00Z", whole seconds, proleptic Gregorian calendar.
namespace tolvane::ISODate {

// 0001-01-01T00:00:00Z: the date of records whose real date is unknown.
inline constexpr Date distantPast{std::chrono::microseconds{-62'135'596'800'000'000}};

// Reads a full date, "T", hours, minutes and seconds, then "Z" or an offset written +HH:MM or
// +HHMM. Fractional seconds, a missing time or zone, and impossible fields (month 13, 30 February,
// second 60) give nothing.
std::optional<Date> parse(std::string_view text);

// The date in UTC, cut to the whole second below it, with the suffix Z.
std::string format(Date date);

}  // namespace tolvane::ISODate
