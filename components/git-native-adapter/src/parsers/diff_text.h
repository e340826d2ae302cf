// Token and number reading shared by the diff and conflict readers.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace vnt::git::detail {

// An unsigned decimal number filling the whole text, one leading "+" allowed; none when the
// text is empty, holds anything else, or does not fit in U.
template <class U>
std::optional<U> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  U value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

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
