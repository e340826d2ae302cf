// Token and number reading shared by the diff and conflict readers.
#pragma once

#include <string_view>
#include "vantorel/base/decimal.h"
#include <vector>

namespace vnt::git::detail {

inline bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The runs of non-blank characters, blanks being ASCII white space.
inline std::vector<std::string_view> split_ascii_whitespace(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_ascii_space(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !is_ascii_space(s[i])) ++i;
    if (i > start) tokens.push_back(s.substr(start, i - start));
  }
  return tokens;
}

}  // namespace vnt::git::detail
