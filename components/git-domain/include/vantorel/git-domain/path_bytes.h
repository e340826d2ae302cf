// A repository path is Git's bytes, which need not be UTF-8. Records carry two forms of it:
// a display text (lossy, ill-formed bytes as U+FFFD) and the byte form below, a printable text
// that names the bytes exactly and that every command taking a path or an id reads back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnt {

// The byte form: the share tree's display encoding ("\xHH" with upper-case hex for every
// ill-formed byte and every control character, U+0000-U+001F and U+007F-U+009F) with the
// backslash escaped too ("\x5C"), so that it reads back unambiguously. A path of printable
// UTF-8 without a backslash is its own byte form.
std::string path_byte_form(std::string_view bytes);

// The bytes a byte form names: each "\xHH" (either case of hex) one byte, every other
// character as it is. A plain path reads as itself; so does a lone backslash.
std::string path_from_byte_form(std::string_view form);

// True when the bytes are their own byte form: valid UTF-8, no control character, no
// backslash. Such a path's display text is the path itself.
bool is_plain_path(std::string_view bytes);

// The byte form where the path is not its own (what a record's "rawPath" carries), else none.
inline std::optional<std::string> byte_form_where_needed(std::string_view bytes) {
  if (is_plain_path(bytes)) return std::nullopt;
  return path_byte_form(bytes);
}

}  // namespace vnt
