// Values read from the request as typed: a commit count and a commit id.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/utf8.h>

#include "resolution/rules.h"
#include "vantorel/base/text.h"

namespace vnt::intent {
namespace {

constexpr uint64_t kMaxCommitCount = 50;
constexpr std::size_t kMinIdLength = 7;
constexpr std::size_t kMaxIdLength = 40;

constexpr std::array<std::string_view, 9> kCountWords = {"two", "three", "four", "five", "six",
                                                         "seven", "eight", "nine", "ten"};

}  // namespace

// The pieces are views into `text`, not copies, so they are valid only as long as the caller's
// buffer is.
std::vector<std::string_view> split_on_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The offset is kept before decoding moves `i`, so a piece ends in front of the white space
    // and the next starts after it, however many bytes that character takes. For "a  b" the second
    // blank has `at == start` and adds no empty piece.
    const std::size_t at = i;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), i, text.size(), c);
    if (!text::is_unicode_whitespace(static_cast<char32_t>(c))) continue;
    if (at > start) pieces.push_back(text.substr(start, at - start));
    start = i;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::uint32_t> find_commit_count(std::string_view text) {
  for (std::string_view piece : split_on_whitespace(text)) {
    if (const uint64_t n = orchestrator::gitops::read_decimal_count(piece, kMaxCommitCount); n > 0)
      return static_cast<std::uint32_t>(n);
    // The words start at two, so index 3, "five", gives 5. The comparison is exact: "Five" or
    // "five," is passed over.
    for (std::size_t i = 0; i < kCountWords.size(); ++i)
      if (piece == kCountWords[i]) return static_cast<std::uint32_t>(i + 2);
  }
  return std::nullopt;
}

std::optional<std::string> find_commit_id(std::string_view text) {
  for (std::string_view piece : split_on_whitespace(text)) {
    while (!piece.empty() && !text::is_hex_digit(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && !text::is_hex_digit(piece.back())) piece.remove_suffix(1);
    // Trimming stops at the first hexadecimal digit from each end: "(abc1234)," leaves "abc1234",
    // while "commit" shrinks to "c" and is dropped here.
    if (piece.size() < kMinIdLength || piece.size() > kMaxIdLength) continue;
    if (text::is_hex(piece)) return std::string(piece);
  }
  return std::nullopt;
}

}  // namespace vnt::intent
