// Text helpers the composer's rules share beyond the facade's path rules.
#pragma once

#include <string>
#include <string_view>

namespace vnt::semantic_composer {

// The part after the last "/" (the whole path without one).
inline std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first `count` scalar values of UTF-8 text.
inline std::string first_scalars(std::string_view utf8, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < utf8.size() && seen < count; ++seen) {
    ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(utf8.substr(0, end));
}

// A command as a refusal may show it: quoted, at most 80 scalar values, control characters
// as blanks.
std::string quoted_command(std::string_view text);
// The refusal's text for a command that is not one of the composer's own forms.
std::string unlisted_command_text(std::string_view text);

}  // namespace vnt::semantic_composer
