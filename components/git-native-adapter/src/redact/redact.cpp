#include "vantorel/git-native-adapter/redact.h"

#include <array>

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

// First position at or after `from` where white space or `stop` begins.
std::size_t find_whitespace_or(std::string_view s, std::size_t from, char stop) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] == stop || whitespace_length_at(s, i)) return i;
  return s.size();
}

bool has_whitespace(std::string_view s) { return find_whitespace(s, 0) != s.size(); }

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '-' || c == '.';
}

bool scheme_may_carry_userinfo(std::string_view scheme) {
  static constexpr std::array<std::string_view, 7> kSchemes = {
      "git", "ssh", "ftp", "http", "https", "git+ssh", "ssh+git"};
  const std::string lower = text::ascii_lowercase(scheme);
  for (std::string_view s : kSchemes)
    if (lower == s) return true;
  return false;
}

std::string redact_url_userinfo(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t sep = s.find("://", pos);
    if (sep == std::string_view::npos) break;
    std::size_t scheme_start = sep;
    while (scheme_start > pos && is_scheme_char(s[scheme_start - 1])) --scheme_start;
    const std::size_t authority_start = sep + 3;
    out.append(s.substr(pos, authority_start - pos));
    pos = authority_start;
    if (!scheme_may_carry_userinfo(s.substr(scheme_start, sep - scheme_start))) continue;
    const std::size_t authority_end = find_whitespace_or(s, authority_start, '/');
    const std::string_view authority = s.substr(authority_start, authority_end - authority_start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) continue;
    out.append(authority.substr(at + 1));
    pos = authority_end;
  }
  out.append(s.substr(pos));
  return out;
}

bool is_secret_query_key(std::string_view key) {
  static constexpr std::array<std::string_view, 7> kKeys = {
      "token", "access_token", "password", "passwd", "secret", "credential", "authorization"};
  const std::string lower = text::ascii_lowercase(key);
  for (std::string_view k : kKeys)
    if (lower == k) return true;
  return false;
}

std::string redact_query_secrets(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t q = s.find('?', pos);
    if (q == std::string_view::npos) break;
    const std::string_view before = s.substr(pos, q - pos);
    const std::size_t sep = before.rfind("://");
    out.append(s.substr(pos, q + 1 - pos));
    pos = q + 1;
    if (sep == std::string_view::npos || has_whitespace(before.substr(sep + 3))) continue;
    const std::size_t query_end = find_whitespace(s, pos);
    const std::string_view query = s.substr(pos, query_end - pos);
    std::size_t piece_start = 0;
    while (true) {
      std::size_t amp = query.find('&', piece_start);
      const std::string_view piece =
          query.substr(piece_start, amp == std::string_view::npos ? amp : amp - piece_start);
      const std::size_t eq = piece.find('=');
      if (eq != std::string_view::npos && is_secret_query_key(piece.substr(0, eq))) {
        out.append(piece.substr(0, eq));
        out.append("=<redacted>");
      } else {
        out.append(piece);
      }
      if (amp == std::string_view::npos) break;
      out += '&';
      piece_start = amp + 1;
    }
    pos = query_end;
  }
  out.append(s.substr(pos));
  return out;
}

std::string redact_assignment_values(std::string_view s, std::string_view name) {
  const std::string pattern = std::string(name) + "=";
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = s.find(pattern, pos);
    if (found == std::string_view::npos) break;
    const std::size_t value_start = found + pattern.size();
    out.append(s.substr(pos, value_start - pos));
    out.append("<redacted>");
    pos = find_whitespace(s, value_start);
  }
  out.append(s.substr(pos));
  return out;
}

std::string redact_askpass_values(std::string_view s) {
  return redact_assignment_values(redact_assignment_values(s, "GIT_ASKPASS"), "SSH_ASKPASS");
}

}  // namespace

std::string redact_command_text(std::string_view text) {
  return redact_askpass_values(redact_query_secrets(redact_url_userinfo(text)));
}

}  // namespace vnt::git
