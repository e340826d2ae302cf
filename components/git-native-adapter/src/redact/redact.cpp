#include "vantorel/git-native-adapter/redact.h"

#include "redact/passes.h"
#include "redact/whitespace.h"
#include "vantorel/base/text.h"

namespace vnt::git {

std::size_t whitespace_length_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return text::is_unicode_whitespace(b0) ? 1 : 0;
  // Every non-ASCII white-space character is a two- or three-byte sequence.
  std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t cp = len == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return text::is_unicode_whitespace(cp) ? len : 0;
}

std::size_t find_whitespace(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (whitespace_length_at(s, i)) return i;
  return s.size();
}

namespace redact {
namespace {

void assignment_values(std::string& text, std::string_view name) {
  const std::string pattern = std::string(name) + "=";
  const std::string_view s = text;
  std::size_t found = s.find(pattern);
  if (found == std::string_view::npos) return;
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (; found != std::string_view::npos; found = s.find(pattern, pos)) {
    const std::size_t value_start = found + pattern.size();
    out.append(s.substr(pos, value_start - pos));
    out.append("<redacted>");
    pos = find_whitespace(s, value_start);
  }
  out.append(s.substr(pos));
  text = std::move(out);
}

}  // namespace

void askpass_values(std::string& text) {
  assignment_values(text, "GIT_ASKPASS");
  assignment_values(text, "SSH_ASKPASS");
}

// Every pass in turn over one line, in place.
void line(std::string& text) {
  url_userinfo(text);
  query_secrets(text);
  askpass_values(text);
  program_values(text);
}

}  // namespace redact

std::string redact_command_text(std::string_view text) {
  // No pass looks past a line feed (each stops at white space or at the line's end), so the
  // text is redacted one line at a time, its line feed kept with it, and written out once:
  // a text of many megabytes with a credential on every line is never copied whole once per
  // pass. A line holding neither "@" nor "=" has nothing any pass removes.
  std::string redacted;
  redacted.reserve(text.size());
  std::string line;
  std::size_t unchanged = 0;  // start of the lines passed through as they are
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    const std::string_view piece = text.substr(start, end - start);
    // Two searches for one byte each: find_first_of would look up the set for every byte.
    if (piece.find('@') != std::string_view::npos || piece.find('=') != std::string_view::npos) {
      redacted.append(text.substr(unchanged, start - unchanged));
      line.assign(piece);
      redact::line(line);
      redacted.append(line);
      unchanged = end;
    }
    start = end;
  }
  redacted.append(text.substr(unchanged));
  return redacted;
}

std::string redact_config_value(std::string_view key, std::string_view value) {
  if (redact::is_program_key(text::ascii_lowercase(key))) return redact::program_name_of(value);
  return redact_command_text(value);
}

}  // namespace vnt::git
