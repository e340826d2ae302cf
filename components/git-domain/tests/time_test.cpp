/*
 * Checks the conversions between Unix seconds, UTC text and civil day numbers. The tests use each
 * other's ground: fixed pairs pin the formatter, a sweep then feeds its text back to the parser,
 * and the clock test sends the current time along the same route. Tables hold the boundary cases,
 * and the streamed input names the row that failed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vantorel/git-domain/git-domain.h"

namespace vnt {
namespace {

TEST(UtcTime, SecondsToText) {
  const struct {
    uint64_t secs;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_secs_to_utc_text(c.secs), c.text) << c.secs;
  // The far end of the range must neither crash nor wrap into a short year.
  const std::string far = unix_secs_to_utc_text(UINT64_MAX);
  // UINT64_MAX seconds lands in a year of twelve digits; with the 16 characters of
  // "-MM-DDTHH:MM:SSZ" that makes 28. A wrapped value would give a shorter year.
  EXPECT_TRUE(far.starts_with("584554") && far.size() == 28) << far;
}

TEST(UtcTime, DaysFromCivilInvertsTheCalendar) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  // Year 0 counts as a year here: it starts at day -719528, and year -1 is 365 days earlier.
  EXPECT_EQ(days_from_civil(-1, 1, 1), -719893);
  // A day past the month's end counts on.
  EXPECT_EQ(days_from_civil(2024, 2, 31), days_from_civil(2024, 3, 2));
  // Steps of 97 days drift through months and leap years up to the year 2517, so formatter and
  // parser are compared well beyond the fixed rows.
  for (uint64_t day = 0; day < 200000; day += 97) {
    const std::string text = unix_secs_to_utc_text(day * 86400);
    EXPECT_EQ(parse_utc_timestamp(text), day * 86400) << text;
  }
  days_from_civil(INT64_MAX, 12, 31);  // wraps, never traps
  days_from_civil(INT64_MIN, 1, 1);
}

TEST(UtcTime, ParsesTimestamps) {
  const uint64_t noon = 1709294400;  // 2024-03-01T12:00:00Z
  // An offset is subtracted before the 1970 limit applies, so 23:00 on 1969-12-31 at -01:00 is
  // second 0. Days are held to 31 whatever the month, and a sign may take a digit's place.
  const struct {
    const char* text;
    std::optional<uint64_t> secs;
  } cases[] = {
      {"2024-03-01T12:00:00Z", noon},
      {"2024-03-01T12:00:00", noon},
      {"2024-03-01T12:00:00.123456Z", noon},
      {"2024-03-01T12:00:00.Z", noon},
      {"2024-03-01T12:00:00Zjunk", noon},
      {"2024-03-01T14:00:00+02:00", noon},
      {"2024-03-01T10:30:00-01:30", noon},
      {"2024-03-01T14:00:00+02:00trailing", noon},
      {"2024-03-01 12:00:00Z", noon},
      {"2024/03/01T12:00:00Z", noon},
      {"2024-02-31T00:00:00Z", 1709337600},  // 2024-03-02
      {"+024-03-01T12:00:00Z", std::nullopt},  // year 24 lies before 1970
      {"2024-+3-01T12:00:00Z", noon},
      {"2024-03-01T+9:00:00-03:00", noon},
      {"2024-03-01T11:60:00Z", noon},         // fields are added, not range-checked
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:00:00-01:00", 0},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"-999-01-01T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-10T00:00:00Z", std::nullopt},
      {"2024-01-32T00:00:00Z", std::nullopt},
      {"2024--1-10T00:00:00Z", std::nullopt},  // the month is unsigned
      {"2024-03-01T12:00Z", std::nullopt},
      {"2024-03-01T12:00:00 UTC", std::nullopt},
      {"2024-03-01T12:00:00+02", std::nullopt},
      {"2024-03-01T12:00:00+0a:00", std::nullopt},
      {"2024-03-01T12:00:0+Z", std::nullopt},
      {"2024-03-01T12:00: 0Z", std::nullopt},
      {"2024\xC3\xA9" "03-01T12:00:00Z", std::nullopt},  // a two-byte separator
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_utc_timestamp(c.text), c.secs) << c.text;
}

TEST(UtcTime, ClockReadsAsText) {
  // Read before the text is made, so the parsed second must fall between two clock readings.
  const uint64_t before = now_unix_secs();
  const std::optional<uint64_t> parsed = parse_utc_timestamp(now_utc_text());
  ASSERT_TRUE(parsed);
  EXPECT_GE(*parsed, before);
  EXPECT_LE(*parsed, now_unix_secs());
  EXPECT_GT(before, 1700000000u);
}

}  // namespace
}  // namespace vnt
