// Decimal numbers in Git's output and in listing cursors.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vnt::engine::tree {

// Digits only, one leading "+" allowed, and the value must fit 64 bits.
inline std::optional<uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace vnt::engine::tree
