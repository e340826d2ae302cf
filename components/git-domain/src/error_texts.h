// Small text pieces shared by the area error constructors.
#pragma once

#include <string>
#include <string_view>

namespace vnt::detail {

// The value between double quotation marks, as the messages show names and paths.
inline std::string quoted(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  out += value;
  out += '"';
  return out;
}

// A std::string argument would otherwise find std::quoted (argument lookup) wherever
// <iomanip> is visible: through <filesystem>, or the product libraries' precompiled header.
inline std::string quoted(const std::string& value) { return quoted(std::string_view(value)); }

// The sentence ended by a full stop, unless the caller's text already ends one (a cause that
// ends in ".", "!", "?" or "…" gets no second one).
inline std::string sentence(std::string text) {
  constexpr std::string_view kEllipsis = "\u2026";
  const bool ended = !text.empty() && (text.back() == '.' || text.back() == '!' ||
                                       text.back() == '?' ||
                                       std::string_view(text).ends_with(kEllipsis));
  if (!ended) text += '.';
  return text;
}

}  // namespace vnt::detail
