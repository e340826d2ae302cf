/*
 * Builds the single line shown on standard error and in captures: the text, then each field as
 * key=value. Control characters are escaped in text and values alike, so neither can break the
 * line.
 */
#include "render.h"

#include <array>

namespace vnt::log {
namespace {

// The unsigned parameter matters: as a signed char, UTF-8 bytes from 0x80 up would be negative and
// count as below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

void append_escaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\x";
  // High half first: 0x7f gives kHex[7] and kHex[15], written as \x7f.
  out += kHex[c >> 4];
  out += kHex[c & 0xf];
}

bool needs_quotes(std::string_view value) {
  if (value.empty()) return true;
  for (unsigned char c : value) {
    if (c == ' ' || c == '"' || c == '\\' || c == '=' || is_control(c)) return true;
  }
  return false;
}

void append_value(std::string& out, std::string_view value) {
  if (!needs_quotes(value)) {
    out += value;
    return;
  }
  out += '"';
  for (unsigned char c : value) {
    if (is_control(c)) {
      append_escaped(out, c);
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  out += '"';
}

}  // namespace

std::string render_event_text(std::string_view text, std::span<const Field> fields) {
  std::string out;
  // 24 bytes per field is only a starting guess; the string grows when needed.
  out.reserve(text.size() + 24 * fields.size());
  for (unsigned char c : text) {
    if (is_control(c)) {
      append_escaped(out, c);
      continue;
    }
    out += static_cast<char>(c);
  }
  for (const Field& field : fields) {
    out += ' ';
    out += field.key();
    out += '=';
    append_value(out, field.value());
  }
  return out;
}

}  // namespace vnt::log
