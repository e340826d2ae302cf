// Reading the words of a user's query and of Git's porcelain lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vnt::history_tools::detail {

// The text's pieces between runs of Unicode white space; none for a blank text. The pieces
// point into `text`.
std::vector<std::string_view> split_at_whitespace(std::string_view text);

// A whole text of decimal digits, one leading '+' allowed, that fits 64 bits.

}  // namespace vnt::history_tools::detail
