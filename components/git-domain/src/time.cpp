/*
 * Converts between seconds since the Unix epoch and UTC text using its own calendar arithmetic.
 * Both directions count days from 1 March of year 0, which puts the leap day at the end of the
 * counting year, and use 719468 days as the distance from there to 1 January 1970. Output has
 * whole seconds and a "Z"; the parser also takes a fraction, which it drops, and a numeric offset,
 * which it folds into UTC.
 */
#include "vantorel/git-domain/time.h"

#include <type_traits>
#include <chrono>
#include <cstdio>

namespace vnt {
namespace {

// Standard decimal reading of a whole field: an optional sign ("+" always, "-" only when
// signed), then one or more ASCII digits and nothing else.
template <class Int>
std::optional<Int> read_decimal(std::string_view field) {
  if (field.empty()) return std::nullopt;
  bool negative = false;
  // The sign takes up one character of a fixed-width field, so a two-character month may read
  // "+5".
  if (field[0] == '+' || field[0] == '-') {
    if (field[0] == '-') {
      if constexpr (std::is_unsigned_v<Int>) return std::nullopt;
      negative = true;
    }
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  Int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    // Nothing checks for overflow here, so fields must be short; the callers pass at most four
    // characters.
    value = static_cast<Int>(value * 10 + (c - '0'));
  }
  return negative ? static_cast<Int>(-value) : value;
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

// Returns days relative to 1970-01-01, negative before it. For that date itself y is 1969, era 4,
// yoe 369 and doy 306, so doe is 135080, and 4 * 146097 + 135080 - 719468 is 0.
int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day) {
  // Unsigned arithmetic wraps where signed arithmetic would be undefined; for every year a
  // calendar can name, the wrapped result equals the exact one.
  const int64_t y = month <= 2 ? static_cast<int64_t>(static_cast<uint64_t>(year) - 1) : year;
  // Rounds down where C++ division truncates towards zero: y = -1 gives era -1 and yoe 399, which
  // keeps yoe within 0 to 399.
  const int64_t era = y / 400 - (y % 400 < 0 ? 1 : 0);
  const uint64_t yoe = static_cast<uint64_t>(y) - 400 * static_cast<uint64_t>(era);
  // Renumbers the months so that March is 0 and February is 11.
  const uint64_t mp = month > 2 ? uint64_t{month} - 3 : uint64_t{month} + 9;
  // (153 * mp + 2) / 5 is the number of days before month mp: 31 for April (mp 1), 61 for May (mp
  // 2).
  const uint64_t doy = (153 * mp + 2) / 5 + day - 1;
  const uint64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(146097 * static_cast<uint64_t>(era) + doe - 719468);
}

// The inverse of days_from_civil for dates from 1970 on: 90061 seconds is one day and 3661
// seconds, giving "1970-01-02T01:01:01Z".
std::string unix_secs_to_utc_text(uint64_t secs) {
  const uint64_t days = secs / 86400;
  const uint64_t tod = secs % 86400;
  const uint64_t z = days + 719468;
  const uint64_t era = z / 146097;
  const uint64_t doe = z % 146097;
  // The corrections take out leap days before dividing by 365. On the last day of an era, doe =
  // 146096, the sum is 145999, which gives 399; without the final term it would reach 400.
  const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  uint64_t year = yoe + 400 * era;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint64_t mp = (5 * doy + 2) / 153;
  const uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the counting year, so their calendar year is one higher.
  if (month <= 2) ++year;

  // Years past 9999 simply print more digits; even the largest input gives a twelve-digit year,
  // which fits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04llu-%02llu-%02lluT%02llu:%02llu:%02lluZ",
                static_cast<unsigned long long>(year), static_cast<unsigned long long>(month),
                static_cast<unsigned long long>(day),
                static_cast<unsigned long long>(tod / 3600),
                static_cast<unsigned long long>(tod % 3600 / 60),
                static_cast<unsigned long long>(tod % 60));
  return buf;
}

uint64_t now_unix_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 reads as 0, because the cast would turn a negative count into a huge
  // one.
  return secs > 0 ? static_cast<uint64_t>(secs) : 0;
}

std::string now_utc_text() { return unix_secs_to_utc_text(now_unix_secs()); }

std::optional<uint64_t> parse_utc_timestamp(std::string_view text) {
  // 19 is the length of "YYYY-MM-DDTHH:MM:SS", so the fixed positions used below all exist.
  if (text.size() < 19) return std::nullopt;
  // The separators need only be ASCII, so a space works as well as "T".
  for (std::size_t sep : {4, 7, 10, 13, 16})
    if (!is_ascii(text[sep])) return std::nullopt;

  const auto year = read_decimal<int32_t>(text.substr(0, 4));
  const auto month = read_decimal<uint32_t>(text.substr(5, 2));
  const auto day = read_decimal<uint32_t>(text.substr(8, 2));
  const auto hour = read_decimal<int32_t>(text.substr(11, 2));
  const auto minute = read_decimal<int32_t>(text.substr(14, 2));
  const auto second = read_decimal<int32_t>(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;

  int64_t secs = days_from_civil(*year, *month, *day) * 86400 + int64_t{*hour} * 3600 +
                 int64_t{*minute} * 60 + *second;

  std::string_view rest = text.substr(19);
  // Skipping the digits truncates: "05.999" still counts as second 5.
  if (!rest.empty() && rest[0] == '.') {
    std::size_t end = 1;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    rest.remove_prefix(end);
  }

  if (!rest.empty() && rest[0] != 'Z') {
    if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
    // An offset needs its colon position, as in "+02:00"; "+0200" is too short and is refused.
    if (rest.size() < 6 || !is_ascii(rest[3])) return std::nullopt;
    // The minutes field must end on a character boundary, as every other field does.
    if (rest.size() > 6 && (static_cast<unsigned char>(rest[6]) & 0xC0) == 0x80)
      return std::nullopt;
    const auto off_hours = read_decimal<int32_t>(rest.substr(1, 2));
    const auto off_minutes = read_decimal<int32_t>(rest.substr(4, 2));
    if (!off_hours || !off_minutes) return std::nullopt;
    const int64_t offset = int64_t{*off_hours} * 3600 + int64_t{*off_minutes} * 60;
    // A positive offset means local time is ahead of UTC, so it is subtracted: 02:00+02:00 is
    // midnight UTC.
    secs = rest[0] == '+' ? secs - offset : secs + offset;
  }

  // Checked after the offset is applied: 1970-01-01T00:30:00+01:00 comes to -1800 and is refused,
  // while 1969-12-31T23:30:00-01:00 comes to 1800 and is accepted.
  if (secs < 0) return std::nullopt;
  return static_cast<uint64_t>(secs);
}

}  // namespace vnt
