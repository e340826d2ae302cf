/*
 * Converts between the raw bytes of a path and a printable byte form in which special bytes are
 * written as \xHH. path_byte_form encodes, while path_from_byte_form decodes leniently and
 * bytes_of_byte_form strictly. The list functions apply the same rules to several paths and leave
 * the byte forms out when the plain texts suffice.
 */
#include "vantorel/git-domain/path_bytes.h"

#include "sharing/escaped_path.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"

namespace vnt {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the "\xHH" at `i`, or none when none starts there.
std::optional<char> escape_at(std::string_view form, std::size_t i) {
  // Four characters are needed from i on, so i + 3 must still be inside the text.
  if (form[i] != '\\' || i + 3 >= form.size() || form[i + 1] != 'x') return std::nullopt;
  const int high = hex_value(form[i + 2]);
  const int low = hex_value(form[i + 3]);
  if (high < 0 || low < 0) return std::nullopt;
  // For \x41 this is 4 * 16 + 1 = 65, the letter A.
  return static_cast<char>(high * 16 + low);
}

}  // namespace

std::string path_byte_form(std::string_view bytes) {
  if (is_plain_path(bytes)) return std::string(bytes);
  return share_rules::escaped_path(bytes, true);
}

bool is_plain_path(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash is not plain because it starts an escape: a file really named \x41 would
    // otherwise be read back as A.
    if (b < 0x20 || b == 0x7F || c == '\\') return false;
    // C1 controls are C2 80..C2 9F; any other high byte is settled by the UTF-8 check.
  }
  if (!text::is_valid_utf8(bytes)) return false;
  // Relies on the UTF-8 check above: after C2 a valid text has 80..BF, so testing the upper end is
  // enough. C2 85 is refused, C2 A0 passes.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)
      return false;
  return true;
}

// A backslash that starts no valid escape is copied as it stands; input that must be well formed
// goes through bytes_of_byte_form.
std::string path_from_byte_form(std::string_view form) {
  if (form.find('\\') == std::string_view::npos) return std::string(form);
  std::string bytes;
  bytes.reserve(form.size());
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (const auto byte = escape_at(form, i)) {
      bytes += *byte;
      // Three here and one from the loop step over the four characters of the escape.
      i += 3;
      continue;
    }
    bytes += form[i];
  }
  return bytes;
}

Result<std::string> bytes_of_byte_form(std::string_view form) {
  // Jumps past each checked escape: in a\x5Cb the backslash is at 1, so the search resumes at 5.
  for (std::size_t i = form.find('\\'); i != std::string_view::npos; i = form.find('\\', i + 4)) {
    if (!escape_at(form, i))
      return invalid_request_error(
          "\"" + text::lossy_utf8(form) +
          "\" is not a path's byte form: each backslash starts \\xHH, and a backslash in the "
          "name is \\x5C; send a path as it is under its own name instead");
  }
  return path_from_byte_form(form);
}

Result<std::string> path_given(std::string_view text, const std::optional<std::string>& byte_form) {
  // A given byte form wins and the text is then ignored.
  if (byte_form) return bytes_of_byte_form(*byte_form);
  return std::string(text);
}

Result<std::vector<std::string>> paths_given(
    const std::vector<std::string>& texts,
    const std::optional<std::vector<std::string>>& byte_forms) {
  if (!byte_forms) return texts;
  std::vector<std::string> bytes;
  bytes.reserve(byte_forms->size());
  for (const std::string& form : *byte_forms) {
    VNT_TRY(std::string one, bytes_of_byte_form(form));
    bytes.push_back(std::move(one));
  }
  return bytes;
}

// All or nothing: one path that is not plain gives forms for the whole list, in the same order, so
// indexes still match.
std::optional<std::vector<std::string>> byte_forms_where_needed(
    const std::vector<std::string>& paths) {
  bool needed = false;
  for (const std::string& path : paths) needed = needed || !is_plain_path(path);
  if (!needed) return std::nullopt;
  std::vector<std::string> forms;
  forms.reserve(paths.size());
  for (const std::string& path : paths) forms.push_back(path_byte_form(path));
  return forms;
}

}  // namespace vnt
