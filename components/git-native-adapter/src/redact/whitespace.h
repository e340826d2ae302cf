// Finding Unicode white space inside UTF-8 text by byte position.
#pragma once

#include <cstddef>
#include <string_view>

namespace vnt::git {

// Byte length of the white-space character (Unicode White_Space) that starts at byte `i`,
// or 0 when none does.
std::size_t whitespace_length_at(std::string_view s, std::size_t i);

// First byte position at or after `from` where white space begins, or s.size().
std::size_t find_whitespace(std::string_view s, std::size_t from);

}  // namespace vnt::git
