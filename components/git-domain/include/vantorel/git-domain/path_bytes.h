// A repository path is Git's bytes, which need not be UTF-8. A path travels in one of two
// forms, and the name it travels under says which:
// - text ("path", "oldPath", "paths", "conflictedPaths"...): taken as it is, each character
//   its UTF-8 bytes. In a record it is display text, where ill-formed bytes show as U+FFFD.
// - the byte form ("rawPath", "rawOldPath", "rawPaths"..., and every id built from a path):
//   a printable text that names the bytes exactly.
// A record writes the byte form beside the text where the text does not name the bytes; a
// command that takes a path as text takes its byte form under the "raw" name in its place.
// A text holding "\x41" is therefore never read as "A": only a byte form is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"

namespace vnt {

// The byte form: the share tree's display encoding ("\xHH" with upper-case hex for every
// ill-formed byte and every control character, U+0000-U+001F and U+007F-U+009F) with the
// backslash escaped too ("\x5C"), so that it reads back unambiguously. A path of printable
// UTF-8 without a backslash is its own byte form.
std::string path_byte_form(std::string_view bytes);

// The bytes an id or a byte form the program wrote names: each "\xHH" (either case of hex)
// one byte, every other character as it is, a backslash that starts no "\xHH" included.
std::string path_from_byte_form(std::string_view form);

// The bytes a byte form from a caller names, read strictly: a backslash must start "\xHH",
// else VNT-OPERATION-0002, so that a text sent under a byte form's name by mistake is
// refused rather than read as another path.
Result<std::string> bytes_of_byte_form(std::string_view form);

// The bytes of a path given under its two names: the byte form when given (read strictly),
// else the text as it is.
Result<std::string> path_given(std::string_view text, const std::optional<std::string>& byte_form);
// The same for lists: the byte forms when given, else the texts.
Result<std::vector<std::string>> paths_given(const std::vector<std::string>& texts,
                                             const std::optional<std::vector<std::string>>& byte_forms);

// True when the bytes are their own byte form: valid UTF-8, no control character, no
// backslash. Such a path's display text is the path itself.
bool is_plain_path(std::string_view bytes);

// The byte form where the path is not its own (what a record's "rawPath" carries), else none.
inline std::optional<std::string> byte_form_where_needed(std::string_view bytes) {
  if (is_plain_path(bytes)) return std::nullopt;
  return path_byte_form(bytes);
}

// For a list of paths ("rawConflictedPaths" beside "conflictedPaths"): the byte form of every
// one when any is not its own, else none.
std::optional<std::vector<std::string>> byte_forms_where_needed(const std::vector<std::string>& paths);

}  // namespace vnt
