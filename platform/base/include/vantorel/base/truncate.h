// Cutting a text to a bound and saying whether it was cut, for values whose size is promised
// (the assistant's facts). The display helper that also drops trailing white space is
// truncate_chars_with_ellipsis in text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnt::text {

// A text cut to a bound, and whether it was cut.
struct TruncatedText {
  std::string text;
  bool truncated = false;
  friend bool operator==(const TruncatedText&, const TruncatedText&) = default;
};

// A text of more than `max_chars` Unicode scalar values keeps exactly its first `max_chars`,
// white space included, followed by "…", and is marked truncated; a shorter one is unchanged.
TruncatedText truncate_chars(std::string_view utf8, std::size_t max_chars);

}  // namespace vnt::text
