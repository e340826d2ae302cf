/*
 * Cuts the values of configuration keys that run programs down to the program's name. The pass
 * goes from one equals sign to the next, reads the key backwards and the value forwards to the
 * line's end, and replaces the value if the key is a listed one. The stretches between replaced
 * values are copied as they are, and the text is assigned just once, after the scan.
 */
#include <array>

#include "redact/passes.h"
#include "redact/whitespace.h"

namespace vnt::git::redact {
namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_word(char c) {
  switch (c) {
    case '"': case '\'': case ';': case '|': case '&': case '(': case ')': case '{': case '}':
    case '<': case '>': case '`': case '$':
      return true;
    default:
      return false;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The key must already be in lower case, as the comparisons are exact.
bool is_program_key(std::string_view key) {
  // Keys whose whole value is a command line Git hands to a shell or starts itself.
  static constexpr std::array<std::string_view, 10> kKeys = {
      "core.sshcommand", "core.askpass",   "core.fsmonitor",  "core.editor", "core.pager",
      "diff.external",   "sequence.editor", "git_ssh_command", "git_ssh",     "git_external_diff"};
  static constexpr std::array<std::string_view, 9> kLastParts = {
      ".program", ".command", ".driver", ".textconv", ".process",
      ".helper",  ".cmd",     ".clean",  ".smudge"};
  for (std::string_view k : kKeys)
    if (key == k) return true;
  // Something must stand before the suffix: "credential.helper" matches, ".helper" alone does not.
  for (std::string_view last : kLastParts)
    if (key.size() > last.size() && key.ends_with(last)) return true;
  return false;
}

std::string program_name_of(std::string_view value) {
  while (!value.empty() && (is_blank(value.front()) || value.front() == '"' || value.front() == '\''))
    value.remove_prefix(1);
  // In Git's settings a leading "!" marks a shell command; it is kept, so "!/opt/bin/tool --x"
  // gives "!tool".
  const bool shell = !value.empty() && value.front() == '!';
  if (shell) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  std::size_t end = 0;
  while (end < value.size() && !ends_word(value[end]) && !whitespace_length_at(value, end)) ++end;
  std::string_view word = value.substr(0, end);
  // The folder a program lies in says where the user keeps things; its name is enough.
  if (const std::size_t slash = word.find_last_of("/\\"); slash != std::string_view::npos)
    word.remove_prefix(slash + 1);
  // No name is left when the value is empty, starts with shell syntax such as "$(", or has a first
  // word that ends in a slash.
  if (word.empty()) return shell ? "!<redacted>" : "<redacted>";
  return (shell ? "!" : "") + std::string(word);
}

void program_values(std::string& text) {
  const std::string_view s = text;
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  for (std::size_t eq = s.find('='); eq != std::string_view::npos; eq = s.find('=', eq + 1)) {
    if (eq < pos) continue;
    std::size_t key_end = eq;
    while (key_end > pos && is_blank(s[key_end - 1])) --key_end;
    std::size_t key_start = key_end;
    // Quotes and equals signs bound a key as white space does, so `-c "core.pager=less` yields
    // "core.pager". The scan stops at `pos` and never re-enters a replaced value.
    while (key_start > pos && !whitespace_length_at(s, key_start - 1) && s[key_start - 1] != '"' &&
           s[key_start - 1] != '\'' && s[key_start - 1] != '=')
      --key_start;
    if (key_start == key_end) continue;
    // A key is at most a few hundred bytes; a long run without spaces is no key.
    if (key_end - key_start > 512) continue;
    std::string key(s.substr(key_start, key_end - key_start));
    for (char& c : key) c = lowered(c);
    if (!is_program_key(key)) continue;
    std::size_t value_start = eq + 1;
    while (value_start < s.size() && is_blank(s[value_start])) ++value_start;
    // The value runs to the line's end, not to a blank, because the arguments are what must go.
    std::size_t value_end = s.find_first_of("\r\n", value_start);
    if (value_end == std::string_view::npos) value_end = s.size();
    const std::string_view value = s.substr(value_start, value_end - value_start);
    const std::string name = program_name_of(value);
    // A bare name needs no change, and neither does an earlier placeholder, so a second run leaves
    // the text alone.
    if (name == value) continue;
    if (!changed) out.reserve(s.size());
    changed = true;
    out.append(s.substr(pos, value_start - pos));
    out.append(name);
    pos = value_end;
    // The loop searches from `eq + 1`, which is now the value's end, so equals signs inside the
    // dropped arguments are not taken for new keys.
    eq = value_end == 0 ? 0 : value_end - 1;
  }
  if (!changed) return;
  out.append(s.substr(pos));
  text = std::move(out);
}

}  // namespace vnt::git::redact
