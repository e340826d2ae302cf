#include "redact/passes.h"
#include "redact/whitespace.h"

namespace vnt::git::redact {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '-' || c == '.';
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '-' || c == '_' || c == '[' || c == ']';
}

// Characters that end a word on its left: white space is checked apart; these are the
// quotes, brackets and separators a URL is commonly written after.
bool opens_word(char c) {
  return c == '"' || c == '\'' || c == '<' || c == '(' || c == '[' || c == '{' || c == '=' ||
         c == ',' || c == '`';
}

// A plain login name ("git", "deploy") is no secret and names the account a remote is
// reached as; a name with digits, capitals or a password after a colon may be a token.
bool is_plain_login(std::string_view user) {
  if (user.empty() || user.size() > 32) return false;
  for (char c : user)
    if (!((c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

std::size_t find_whitespace_or(std::string_view s, std::size_t from, char stop) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] == stop || whitespace_length_at(s, i)) return i;
  return s.size();
}

// Every `scheme://user@host` loses "user@", whatever the scheme.
void scheme_userinfo(std::string& text) {
  const std::string_view s = text;
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  std::size_t pos = 0;
  for (std::size_t sep = s.find("://"); sep != std::string_view::npos; sep = s.find("://", pos)) {
    const std::size_t authority_start = sep + 3;
    const bool has_scheme = sep > pos && is_scheme_char(s[sep - 1]);
    pos = authority_start;
    if (!has_scheme) continue;
    const std::size_t authority_end = find_whitespace_or(s, authority_start, '/');
    const std::string_view authority = s.substr(authority_start, authority_end - authority_start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) continue;
    if (!changed) out.reserve(s.size());
    changed = true;
    out.append(s.substr(copied, authority_start - copied));
    out.append(authority.substr(at + 1));
    copied = pos = authority_end;
  }
  if (!changed) return;
  out.append(s.substr(copied));
  text = std::move(out);
}

// "user@host:path" (Git's scp-like form) and, after "ext::" on the same line, any
// "user@host": the user part goes unless it is a plain login name.
void scp_userinfo(std::string& text) {
  const std::string_view s = text;
  const bool has_ext = s.find("ext::") != std::string_view::npos;
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  for (std::size_t at = s.find('@'); at != std::string_view::npos; at = s.find('@', at + 1)) {
    if (at < pos) continue;
    std::size_t start = at;
    while (start > pos && !opens_word(s[start - 1]) && !whitespace_length_at(s, start - 1) &&
           s[start - 1] != '@' && s[start - 1] != '/')
      --start;
    if (start == at || (start > 0 && (s[start - 1] == '@' || s[start - 1] == '/'))) continue;
    std::size_t host_end = at + 1;
    while (host_end < s.size() && is_host_char(s[host_end])) ++host_end;
    if (host_end == at + 1) continue;
    const bool scp = host_end < s.size() && s[host_end] == ':' &&
                     s.substr(host_end).rfind("://", 0) != 0;
    bool in_ext = false;
    if (!scp && has_ext) {
      const std::size_t newline = s.rfind('\n', start);
      const std::size_t line_start = newline == std::string_view::npos ? 0 : newline;
      in_ext = s.substr(line_start, start - line_start).find("ext::") != std::string_view::npos;
    }
    if (!scp && !in_ext) continue;
    const std::string_view user = s.substr(start, at - start);
    if (is_plain_login(user)) continue;
    if (!changed) out.reserve(s.size());
    changed = true;
    out.append(s.substr(pos, start - pos));
    pos = at + 1;
  }
  if (!changed) return;
  out.append(s.substr(pos));
  text = std::move(out);
}

}  // namespace

void url_userinfo(std::string& text) {
  scheme_userinfo(text);
  if (text.find('@') != std::string::npos) scp_userinfo(text);
}

}  // namespace vnt::git::redact
