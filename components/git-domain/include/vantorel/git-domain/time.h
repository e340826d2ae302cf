// UTC time as the records of the system carry it: text of the form YYYY-MM-DDTHH:MM:SSZ
// with whole seconds, compared and aged as Unix seconds. Own calendar arithmetic on the
// proleptic Gregorian calendar; the local time zone is never consulted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vnt {

// The wall clock as UTC text; a clock set before 1970 reads as 1970-01-01T00:00:00Z.
std::string now_utc_text();
// The wall clock in whole seconds since 1970-01-01T00:00:00Z, 0 for a clock before 1970.
uint64_t now_unix_secs();

// "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z"; years past 9999 get more digits.
std::string unix_secs_to_utc_text(uint64_t secs);

// Reads the fields at fixed byte positions: a date, a time, an optional fraction (skipped)
// and "Z", "+hh:mm"/"-hh:mm" or no zone. Absent when the text is not accepted or names an
// instant before 1970. Never fails otherwise.
std::optional<uint64_t> parse_utc_timestamp(std::string_view text);

// Days from 1970-01-01 to the date; a day past the month's end counts on into the next
// month. Wraps rather than overflows for years far outside any calendar in use.
int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day);

}  // namespace vnt
