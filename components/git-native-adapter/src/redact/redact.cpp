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

namespace {

void redact_assignment_values(std::string& text, std::string_view name) {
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

void redact_askpass_values(std::string& text) {
  redact_assignment_values(text, "GIT_ASKPASS");
  redact_assignment_values(text, "SSH_ASKPASS");
}

}  // namespace

std::string redact_command_text(std::string_view text) {
  std::string redacted(text);
  redact::url_userinfo(redacted);
  redact::query_secrets(redacted);
  redact_askpass_values(redacted);
  redact::program_values(redacted);
  return redacted;
}

std::string redact_config_value(std::string_view key, std::string_view value) {
  if (redact::is_program_key(text::ascii_lowercase(key))) return redact::program_name_of(value);
  return redact_command_text(value);
}

}  // namespace vnt::git
