#include "json_line.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "vantorel/json/json.h"

namespace vnt::log {
namespace {

constexpr std::string_view kFixedKeys[] = {"level", "message", "target", "time"};

bool is_fixed_key(std::string_view key) {
  return std::find(std::begin(kFixedKeys), std::end(kFixedKeys), key) != std::end(kFixedKeys);
}

void append_two(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// "2024-05-01T10:20:30.123456Z" for `micros`, in a buffer of the calling thread's that its
// next call overwrites; the text of the second is made once per second and thread.
std::string_view time_text(std::int64_t micros) {
  std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  long fraction = static_cast<long>(micros % 1000000);
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  thread_local std::time_t cached_second = -1;
  thread_local std::string text;  // "2024-05-01T10:20:30." and then the fraction
  thread_local std::size_t second_size = 0;
  if (seconds != cached_second) {
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    text = std::to_string(parts.tm_year + 1900);
    text += '-';
    append_two(text, static_cast<unsigned>(parts.tm_mon + 1));
    text += '-';
    append_two(text, static_cast<unsigned>(parts.tm_mday));
    text += 'T';
    append_two(text, static_cast<unsigned>(parts.tm_hour));
    text += ':';
    append_two(text, static_cast<unsigned>(parts.tm_min));
    text += ':';
    append_two(text, static_cast<unsigned>(parts.tm_sec));
    text += '.';
    second_size = text.size();
    text.append("000000Z");
    cached_second = seconds;
  }
  char* digits = text.data() + second_size;
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return text;
}

struct Member {
  std::string_view key;
  std::string_view value;
};

// Byte order, decided by the first bytes where they differ, as keys mostly do.
bool key_less(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

// The members as written: sorted, a repeated key once.
void write_members(std::string& out, const std::vector<Member>& members, bool plain) {
  if (plain) {
    // Nothing to escape, as for nearly every event: the line is laid out in one piece.
    std::size_t size = 3;  // {, } and the line break
    for (const Member& member : members) size += member.key.size() + member.value.size() + 6;
    --size;  // no comma after the last member
    const std::size_t start = out.size();
    out.resize(start + size);
    char* at = out.data() + start;
    *at++ = '{';
    bool first = true;
    for (const Member& member : members) {
      if (!first) *at++ = ',';
      first = false;
      *at++ = '"';
      std::memcpy(at, member.key.data(), member.key.size());
      at += member.key.size();
      std::memcpy(at, "\":\"", 3);
      at += 3;
      std::memcpy(at, member.value.data(), member.value.size());
      at += member.value.size();
      *at++ = '"';
    }
    *at++ = '}';
    *at = '\n';
    return;
  }
  thread_local json::Writer writer;
  writer.text().clear();
  writer.put('{');
  bool first = true;
  for (const Member& member : members) {
    if (!first) writer.put(',');
    first = false;
    writer.key(member.key);
    writer.string(member.value);
  }
  writer.put('}');
  out += writer.text();
  out += '\n';
}

}  // namespace

void append_json_line(std::string& out, Level level, std::int64_t micros, std::string_view target,
                      std::string_view text, std::span<const FieldText> fields) {
  const std::string_view time = time_text(micros);
  bool plain = json::is_plain_string(target) && json::is_plain_string(text);
  // The names of fields that collide with the event's own members, "field.<name>"; never
  // grown past their reserve, so the views into them hold.
  thread_local std::vector<std::string> renamed;
  renamed.clear();
  renamed.reserve(fields.size());
  // The fields by key, in the order given among equals (an insertion sort: events carry few).
  thread_local std::vector<Member> sorted;
  sorted.clear();
  for (const FieldText& field : fields) {
    plain = plain && json::is_plain_string(field.key) && json::is_plain_string(field.value);
    std::string_view key = field.key;
    // The event's own members stay what they say; the field keeps its value under a name
    // that shows where it came from.
    if (is_fixed_key(key)) key = renamed.emplace_back("field." + std::string(key));
    sorted.push_back({key, field.value});
    std::size_t j = sorted.size() - 1;
    for (; j > 0 && key_less(key, sorted[j - 1].key); --j) sorted[j] = sorted[j - 1];
    sorted[j] = {key, field.value};
  }
  // Merged with the event's own members, which no field key equals; of a repeated field
  // name the first is kept.
  const Member own[] = {{"level", level_name(level)}, {"message", text}, {"target", target}, {"time", time}};
  thread_local std::vector<Member> members;
  members.clear();
  const auto add = [&](const Member& member) {
    if (members.empty() || members.back().key != member.key) members.push_back(member);
  };
  std::size_t next = 0;
  for (const Member& member : own) {
    while (next < sorted.size() && key_less(sorted[next].key, member.key)) add(sorted[next++]);
    add(member);
  }
  while (next < sorted.size()) add(sorted[next++]);
  write_members(out, members, plain);
}

}  // namespace vnt::log
