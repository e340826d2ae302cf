// White-space tests over UTF-8 input texts, shared by the remote checks and the Git LFS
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

}  // namespace vnt::git::detail
