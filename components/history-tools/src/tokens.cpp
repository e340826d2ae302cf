#include "tokens.h"

#include <limits>

#include "vantorel/base/text.h"

namespace vnt::history_tools::detail {
namespace {

// The length of the UTF-8 sequence at `at` and the scalar value it encodes; an ill-formed
// byte reads as itself, one byte long (it is never white space).
std::pair<std::size_t, char32_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) return {1, lead};
  char32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {1, lead};
    value = (value << 6) | (next & 0x3F);
  }
  return {length, value};
}

}  // namespace

std::vector<std::string_view> split_at_whitespace(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = std::string_view::npos;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [length, value] = decode_at(text, at);
    if (text::is_unicode_whitespace(value)) {
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start != std::string_view::npos) tokens.push_back(text.substr(start));
  return tokens;
}

}  // namespace vnt::history_tools::detail
