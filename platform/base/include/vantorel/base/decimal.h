// The one reader of unsigned decimal numbers in Git's output, in cursors and in parameters.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace vnt::text {

// An unsigned decimal number filling the whole text: one leading "+" allowed, leading zeros
// allowed. None for an empty text, a sign alone or doubled, a "-", white space or any other
// character, or a value that does not fit in U.
template <std::unsigned_integral U>
std::optional<U> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  U value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace vnt::text
