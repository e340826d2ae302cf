// Code-point tests over UTF-8 input texts, shared by the remote checks and the Git LFS
// readers. Ill-formed bytes count as U+FFFD, one byte at a time.
#pragma once

#include <cstddef>
#include <string_view>

#include "vantorel/base/text.h"

namespace vnt::git::detail {

// The scalar value starting at `i`; advances `i` past it.
inline char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  char32_t cp = b0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) {
    ++i;
    return cp;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      ++i;
      return 0xFFFD;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) {
      ++i;
      return 0xFFFD;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  i += need + 1;
  return cp;
}

// Byte offset of the first code point for which `pred` holds, or s.size().
template <class Pred>
std::size_t find_code_point(std::string_view s, Pred pred) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    if (pred(next_code_point(s, i))) return start;
  }
  return s.size();
}

inline bool contains_whitespace(std::string_view s) {
  return find_code_point(s, text::is_unicode_whitespace) != s.size();
}

inline bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

inline bool contains_control_char(std::string_view s) {
  return find_code_point(s, is_control_char) != s.size();
}

}  // namespace vnt::git::detail
