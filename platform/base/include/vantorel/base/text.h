// Text helpers shared by every component: UTF-8 handling with the same rules everywhere
// (ill-formed bytes become U+FFFD), Unicode white space, and line splitting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnt::text {

// Decodes bytes as UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8.
std::size_t char_count(std::string_view utf8);

// White space as Unicode's White_Space property defines it.
bool is_unicode_whitespace(char32_t c);
std::string_view trim_unicode_whitespace(std::string_view utf8);
std::string_view trim_end_unicode_whitespace(std::string_view utf8);
std::string_view trim_ascii_whitespace(std::string_view text);

// True when the text holds a C0 control (U+0000 to U+001F), DEL or a C1 control (U+0080 to
// U+009F, encoded as 0xC2 0x80..0x9F).
bool contains_control_character(std::string_view utf8);
// True when a well-formed scalar value of the text is Unicode white space.
bool contains_unicode_whitespace(std::string_view utf8);

// 0-9, a-f or A-F, whatever the locale.
constexpr bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// At least one character, every one a hexadecimal digit: an object id or a prefix of one.
constexpr bool is_hex(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!is_hex_digit(c)) return false;
  return true;
}

// The position of the first `byte` in `bytes`, none when it does not occur; the search reads
// a machine word or more at a time.
std::optional<std::size_t> find_byte(char byte, std::string_view bytes);

// At most `max_chars` scalar values; a longer text keeps that many, loses trailing white
// space, and ends in "…".
std::string truncate_chars_with_ellipsis(std::string_view utf8, std::size_t max_chars);

// Lines split at "\n", a "\r" before it belonging to the ending; a last line without "\n"
// counts, an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

std::string ascii_lowercase(std::string_view text);

}  // namespace vnt::text
