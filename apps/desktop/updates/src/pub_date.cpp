#include "vantorel/updates/updates.h"

#include <cstdio>
#include <cstdlib>

namespace vnt::updates {
namespace {

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in(int64_t year, unsigned month) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Reads exactly `width` digits at `pos`.
std::optional<unsigned> digits(std::string_view s, std::size_t& pos, std::size_t width) {
  if (pos + width > s.size()) return std::nullopt;
  unsigned n = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  pos += width;
  return n;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

std::string two(unsigned n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u", n % 100);
  return buf;
}

}  // namespace

Expected<DateTime, std::string> parse_rfc3339(std::string_view s) {
  DateTime t;
  std::size_t pos = 0;
  const auto year = digits(s, pos, 4);
  if (!year || !expect(s, pos, '-')) return std::string("invalid year");
  const auto month = digits(s, pos, 2);
  if (!month || *month < 1 || *month > 12 || !expect(s, pos, '-'))
    return std::string("invalid month");
  const auto day = digits(s, pos, 2);
  if (!day || *day < 1 || *day > days_in(*year, *month)) return std::string("invalid day");
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' '))
    return std::string("missing the separator between date and time");
  ++pos;
  const auto hour = digits(s, pos, 2);
  if (!hour || *hour > 23 || !expect(s, pos, ':')) return std::string("invalid hour");
  const auto minute = digits(s, pos, 2);
  if (!minute || *minute > 59 || !expect(s, pos, ':')) return std::string("invalid minute");
  const auto second = digits(s, pos, 2);
  if (!second || *second > 59) return std::string("invalid second");
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    uint32_t nanos = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (count < 9) nanos = nanos * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return std::string("invalid fraction of a second");
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    t.nanosecond = nanos;
  }
  if (pos >= s.size()) return std::string("missing the UTC offset");
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    const auto oh = digits(s, pos, 2);
    if (!oh || *oh > 23 || !expect(s, pos, ':')) return std::string("invalid offset hour");
    const auto om = digits(s, pos, 2);
    if (!om || *om > 59) return std::string("invalid offset minute");
    t.offset_seconds = sign * static_cast<int32_t>(*oh * 3600 + *om * 60);
  } else {
    return std::string("invalid UTC offset");
  }
  if (pos != s.size()) return std::string("trailing input");
  return t;
}

std::string format_publication_date(const DateTime& when) {
  std::string out;
  const uint64_t magnitude = when.year < 0 ? static_cast<uint64_t>(-(when.year + 1)) + 1
                                           : static_cast<uint64_t>(when.year);
  if (when.year < 0) out += '-';
  else if (when.year > 9999) out += '+';
  std::string y = std::to_string(magnitude);
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  out += y + "-" + two(when.month) + "-" + two(when.day) + " " + std::to_string(when.hour) +
         ":" + two(when.minute) + ":" + two(when.second) + ".";
  std::string fraction = std::to_string(when.nanosecond);
  fraction.insert(0, 9 - std::min<std::size_t>(9, fraction.size()), '0');
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  out += fraction + " ";
  const int32_t offset = when.offset_seconds;
  const unsigned abs_offset = static_cast<unsigned>(offset < 0 ? -offset : offset);
  out += offset < 0 ? '-' : '+';
  out += two(abs_offset / 3600) + ":" + two(abs_offset / 60 % 60) + ":" + two(abs_offset % 60);
  return out;
}

}  // namespace vnt::updates
