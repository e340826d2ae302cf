// Small text rules shared by the history parsers and operations.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"

namespace vnt::git::detail {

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
