// Small text rules shared by the history parsers and operations.
#pragma once

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "vantorel/base/text.h"

namespace vnt::git::detail {

// An unsigned decimal number, an optional leading "+" allowed; nothing for any other text
// (empty, a sign alone, a trailing character, an overflow).
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

inline bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The words of a text split at runs of white space; no empty words.
inline std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !is_ascii_space(text[end])) ++end;
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// The first N fields of a text cut at `separator` (the last of them runs to the next
// separator); returns how many fields the text had, at most N.
template <std::size_t N>
std::size_t split_fields(std::string_view text, char separator,
                         std::array<std::string_view, N>& fields) {
  std::size_t count = 0;
  while (count < N) {
    const std::size_t cut = text.find(separator);
    fields[count++] = text.substr(0, cut);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return count;
}

// The first line of a run's output without its ending, trimmed.
inline std::string_view first_line_trimmed(std::string_view text) {
  return text::trim_unicode_whitespace(text.substr(0, text.find('\n')));
}

}  // namespace vnt::git::detail
