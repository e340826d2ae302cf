// Character tests over UTF-8 input texts, shared by the remote checks and the Git LFS
// readers. Ill-formed bytes are read as the shared text helpers read them.
#pragma once

#include <cstddef>
#include <string_view>

#include "vantorel/base/text.h"

namespace vnt::git::detail {

// Byte offset of the first white-space character, or s.size(). A character starts a run of
// white space exactly when trimming the text from there moves its start.
inline std::size_t find_whitespace(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // inside a character
    const std::string_view rest = s.substr(i);
    const std::string_view trimmed = text::trim_unicode_whitespace(rest);
    if (trimmed.empty() || trimmed.data() != rest.data()) return i;
  }
  return s.size();
}

inline bool contains_whitespace(std::string_view s) { return find_whitespace(s) != s.size(); }

// Below U+0020, or U+007F to U+009F. The C1 range is encoded as C2 80 to C2 9F, and C2 never
// continues another character, so a byte match is a character match.
inline bool contains_control_char(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace vnt::git::detail
