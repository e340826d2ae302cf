/*
 * Validates and normalizes the paths of share rules, renders paths for display, and works out
 * which rule decides a given path. path_rejection is the gate: it removes trailing slashes and
 * reports the first refusal it meets. The lookups compare paths as plain strings, so rule paths
 * and queried paths have to be in that normalized form already. governing_rule picks the deepest
 * matching rule, and is_path_shared and classify_path both build on it, which keeps their view of
 * inheritance the same. Nothing is remembered between calls.
 */
#include "vantorel/git-domain/share_rules.h"
#include "vantorel/git-domain/share_rules_json.h"

#include <algorithm>

#include "escaped_path.h"
#include "share_path_names.h"
#include "vantorel/base/text.h"

namespace vnt {
namespace {

using Kind = SharePathRejection::Kind;
using share_rules::detail::is_below;
using share_rules::detail::name_count;

// Length of the UTF-8 sequence whose lead byte is `b`, 1 for a byte that cannot lead one.
std::size_t sequence_length(unsigned char b) {
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they yield 1
  // just as a stray continuation byte does. Callers read 1 for a byte of 0x80 or more as malformed
  // input.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

// The first refusal among the characters of one name, if any.
std::optional<Kind> bad_character(std::string_view name) {
  // The header has no increment: an ASCII byte advances by one and a valid sequence by its whole
  // length, so continuation bytes are not judged as lead bytes.
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      // Tested ahead of the control range, which also covers 0 and would report the wrong kind.
      if (b == 0) return Kind::Nul;
      if (b < 0x20 || b == 0x7F) return Kind::ControlCharacter;
      // Slash and backslash are absent from this set because path_rejection splits on the one and
      // refuses the other before a name gets here.
      if (std::string_view("<>:\"|?*").find(static_cast<char>(b)) != std::string_view::npos)
        return Kind::WindowsForbiddenCharacter;
      ++i;
      continue;
    }
    const std::size_t len = sequence_length(b);
    // Malformed UTF-8 is reported as ControlCharacter. The bounds test catches a sequence cut off
    // by the end of the name, such as E2 82 with its third byte gone.
    if (len == 1 || i + len > name.size() || !text::is_valid_utf8(name.substr(i, len)))
      return Kind::ControlCharacter;
    i += len;
  }
  return std::nullopt;
}

// Only the part before the first dot counts, in any ASCII case: "NUL.txt" has the stem "nul" and
// is refused, while "console", "com0" and "com10" pass.
bool is_reserved_device_name(std::string_view name) {
  const std::string stem = text::ascii_lowercase(name.substr(0, name.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  // The size test must stay first, because it makes reading stem[3] valid.
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

// The enumerator's value is the index, so the table has to list its texts in the order of the
// enum, starting at zero.
std::string_view share_rule_kind_text(ShareRuleKind kind) {
  return json::Enum<ShareRuleKind>::texts[static_cast<std::size_t>(kind)];
}

std::string_view share_path_state_text(SharePathState state) {
  return json::Enum<SharePathState>::texts[static_cast<std::size_t>(state)];
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point to a
// newly added kind. The empty string at the end serves only values outside the enum.
std::string SharePathRejection::message() const {
  switch (kind) {
    case Kind::Empty:
      return "the path is empty, and a share cannot be rooted at the repository itself";
    case Kind::Absolute:
      return "the path starts with a slash, and rules name paths relative to the repository "
             "root";
    case Kind::Backslash:
      return "the path uses a backslash, and repository paths are separated by forward "
             "slashes";
    case Kind::TooManyComponents:
      return "the path is deeper than " + std::to_string(SHARE_PATH_MAX_DEPTH) + " levels";
    case Kind::EmptyComponent: return "the path has an empty name between two slashes";
    case Kind::DotComponent: return "the path uses \".\" as one of its names";
    case Kind::DotDotComponent: return "the path uses \"..\" to step up out of a folder";
    case Kind::Nul: return "the name contains a zero byte";
    case Kind::ControlCharacter: return "the name contains a control character";
    case Kind::WindowsForbiddenCharacter:
      return "one name uses a character Windows does not allow in a file name: < > : \" | ? *";
    case Kind::WindowsTrailingSpaceOrDot:
      return "one name ends with a space or a dot, which Windows drops silently";
    case Kind::WindowsReservedDeviceName:
      return "one name matches a name Windows reserves for a device, such as CON, NUL, or COM1";
    case Kind::ProtectedGitAlias:
      return "one name is an alias for the repository's own .git folder";
    case Kind::ComponentTooLongBytes:
      return "one name in the path is longer than " + std::to_string(SHARE_NAME_MAX_BYTES) +
             " bytes";
    case Kind::PathTooLongBytes:
      return "the whole path is longer than " + std::to_string(SHARE_PATH_MAX_BYTES) + " bytes";
  }
  return {};
}

namespace share_rules {

// Matches ".git" in any ASCII case and the numbered short names Windows can generate for it.
// "GIT~12" is caught; "git~" and "git~1a" are not.
bool is_protected_git_alias(std::string_view name) {
  const std::string lower = text::ascii_lowercase(name);
  if (lower == ".git") return true;
  // all_of is true for an empty range, so the size test is what demands at least one digit after
  // the tilde.
  if (lower.size() <= 4 || !lower.starts_with("git~")) return false;
  return std::all_of(lower.begin() + 4, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns the path without trailing slashes, or one refusal. Checks on the whole path come first,
// then the names from left to right, then the total length, so a path with several problems gets a
// predictable answer. "docs/api//" yields "docs/api", while "docs//api" is refused as
// EmptyComponent.
Expected<std::string, SharePathRejection> path_rejection(std::string_view path) {
  auto refuse = [](Kind kind) { return unexpected(SharePathRejection{kind}); };
  if (path.empty()) return refuse(Kind::Empty);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // A path made only of slashes ends up here, so "///" is Empty and not Absolute. The test also
  // has to precede front(), which is undefined on an empty view.
  if (path.empty()) return refuse(Kind::Empty);
  if (path.front() == '/') return refuse(Kind::Absolute);
  if (path.find('\\') != std::string_view::npos) return refuse(Kind::Backslash);
  if (name_count(path) > SHARE_PATH_MAX_DEPTH) return refuse(Kind::TooManyComponents);

  std::string_view rest = path;
  while (true) {
    const std::size_t slash = rest.find('/');
    // For the last name `slash` is npos, and substr then takes everything left, so that name needs
    // no case of its own.
    const std::string_view name = rest.substr(0, slash);
    // Guards the calls to name.back() below, which need at least one character.
    if (name.empty()) return refuse(Kind::EmptyComponent);
    // The two dot names are tested before the trailing-dot rule, which would otherwise claim them
    // with a less precise message.
    if (name == ".") return refuse(Kind::DotComponent);
    if (name == "..") return refuse(Kind::DotDotComponent);
    if (auto bad = bad_character(name)) return refuse(*bad);
    if (name.back() == ' ' || name.back() == '.') return refuse(Kind::WindowsTrailingSpaceOrDot);
    if (is_reserved_device_name(name)) return refuse(Kind::WindowsReservedDeviceName);
    if (is_protected_git_alias(name)) return refuse(Kind::ProtectedGitAlias);
    // The limit is in bytes, so a character such as U+00E9 uses up two of them.
    if (name.size() > SHARE_NAME_MAX_BYTES) return refuse(Kind::ComponentTooLongBytes);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Measured after the trailing slashes were removed, so they do not count.
  if (path.size() > SHARE_PATH_MAX_BYTES) return refuse(Kind::PathTooLongBytes);
  return std::string(path);
}

// Leaves backslashes alone, so the result is for reading and cannot be decoded back unambiguously.
std::string display_path(std::string_view path) { return escaped_path(path, false); }

// Replaces control characters and malformed bytes with \xNN and copies other characters as they
// are, so a newline becomes \x0A. With `escape_backslash` a real backslash becomes \x5C, and then
// a "\x" in the output can only come from an escape.
std::string escaped_path(std::string_view path, bool escape_backslash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A lower bound only: each escaped byte grows to four characters.
  out.reserve(path.size());
  auto escape = [&](std::string_view bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  };
  for (std::size_t i = 0; i < path.size();) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F || (escape_backslash && b == '\\'))
        escape(path.substr(i, 1));
      else
        out += path[i];
      ++i;
      continue;
    }
    const std::size_t len = sequence_length(b);
    if (len == 1 || i + len > path.size() || !text::is_valid_utf8(path.substr(i, len))) {
      // Consumes just the one bad byte, so a broken sequence cannot swallow what follows it: E2 41
      // gives \xE2 and then "A".
      escape(path.substr(i, 1));
      ++i;
      continue;
    }
    // U+0080-U+009F are the two-byte sequences C2 80 to C2 9F.
    const bool c1_control = b == 0xC2 && static_cast<unsigned char>(path[i + 1]) <= 0x9F;
    // Both bytes of a C1 control are escaped, so C2 85 is shown as \xC2\x85. Reading the second
    // byte above was within bounds, since a C2 lead has length 2 and the length test has passed.
    if (c1_control)
      escape(path.substr(i, len));
    else
      out.append(path.substr(i, len));
    i += len;
  }
  return out;
}

// The matching rule with the most names wins, whatever its kind. Given include "docs" and exclude
// "docs/private", the path "docs/private/a" matches both, and two names beat one. The result
// points into `rules` and is valid only as long as that storage; it is null when no rule matches.
const ShareRule* governing_rule(std::span<const ShareRule> rules, std::string_view path) {
  const ShareRule* best = nullptr;
  std::size_t best_names = 0;
  for (const ShareRule& rule : rules) {
    // A file rule matches only its own path; a folder rule also covers what lies below it.
    if (rule.path != path && !(rule.is_dir && is_below(path, rule.path))) continue;
    const std::size_t names = name_count(rule.path);
    // Matching rules of equal depth name the same path, so a tie means a duplicate, and the later
    // entry wins.
    if (!best || names >= best_names) {
      best = &rule;
      best_names = names;
    }
  }
  return best;
}

bool is_path_shared(std::span<const ShareRule> rules, std::string_view path) {
  const ShareRule* rule = governing_rule(rules, path);
  return rule && rule->kind == ShareRuleKind::Include;
}

// Tells a path named by a rule from one that merely inherits: below an excluded folder the answer
// is NotShared, and Excluded is kept for the excluded path itself. A folder can turn Partial on
// top of that.
SharePathState classify_path(std::span<const ShareRule> rules, std::string_view path,
                             bool is_folder) {
  SharePathState state = SharePathState::NotShared;
  if (const ShareRule* rule = governing_rule(rules, path)) {
    const bool exact = rule->path == path;
    if (rule->kind == ShareRuleKind::Include)
      state = exact ? SharePathState::SharedExplicit : SharePathState::SharedInherited;
    else
      state = exact ? SharePathState::Excluded : SharePathState::NotShared;
  }
  if (!is_folder) return state;

  const bool shared =
      state == SharePathState::SharedExplicit || state == SharePathState::SharedInherited;
  // Inside a shared folder an exclude goes against it; inside an unshared one an include.
  const ShareRuleKind against = shared ? ShareRuleKind::Exclude : ShareRuleKind::Include;
  // With "docs" included and "docs/private" excluded, "docs" is Partial. An unshared "src" is
  // Partial too once "src/lib" is included. Only the rules are consulted, not which files exist.
  const bool goes_against = std::any_of(rules.begin(), rules.end(), [&](const ShareRule& rule) {
    return rule.kind == against && is_below(rule.path, path);
  });
  return goes_against ? SharePathState::Partial : state;
}

}  // namespace share_rules
}  // namespace vnt
