// Share rules: which files and folders of a repository a share publishes. What a rule path
// may be (with the sentence that explains each refusal), how a path is shown in a message,
// how any path is judged against a rule list, and the normalized rule set with its compact
// JSON, canonical bytes and SHA-256 digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"

namespace vnt {

inline constexpr std::size_t SHARE_PATH_MAX_DEPTH = 64;    // names in one path
inline constexpr std::size_t SHARE_NAME_MAX_BYTES = 200;   // bytes in one name
inline constexpr std::size_t SHARE_PATH_MAX_BYTES = 768;   // bytes in a whole path
inline constexpr std::size_t SHARE_RULES_MAX_COUNT = 2000;
inline constexpr std::size_t SHARE_RULES_MAX_JSON_BYTES = 262144;

// The ordinals are the kind bytes of the canonical form.
enum class ShareRuleKind : uint8_t { Include = 0, Exclude = 1 };

struct ShareRule {
  std::string path;  // repository-relative, names separated by "/"
  ShareRuleKind kind = ShareRuleKind::Include;
  bool is_dir = false;

  friend bool operator==(const ShareRule&, const ShareRule&) = default;
};

enum class SharePathState { NotShared, SharedExplicit, SharedInherited, Partial, Excluded };

// "include" / "exclude"; "not-shared", "shared-explicit", "shared-inherited", "partial",
// "excluded".
std::string_view share_rule_kind_text(ShareRuleKind kind);
std::string_view share_path_state_text(SharePathState state);

// Why a share path is refused, in the order the checks can produce the kinds.
struct SharePathRejection {
  enum class Kind {
    Empty,
    Absolute,
    Backslash,
    TooManyComponents,
    EmptyComponent,
    DotComponent,
    DotDotComponent,
    Nul,
    ControlCharacter,  // also ill-formed UTF-8, which no rule path can legitimately hold
    WindowsForbiddenCharacter,
    WindowsTrailingSpaceOrDot,
    WindowsReservedDeviceName,
    ProtectedGitAlias,
    ComponentTooLongBytes,
    PathTooLongBytes,
  };
  Kind kind;

  // The fixed sentence of the kind, its limit filled in.
  std::string message() const;

  friend bool operator==(const SharePathRejection&, const SharePathRejection&) = default;
};

// Why a rule list could not be normalized.
struct ShareRulesError {
  enum class Kind { EmptyRuleSet, TooManyRules, InvalidPath, ConflictingRule, RuleSetTooLarge };
  Kind kind;
  // InvalidPath: the path as received; ConflictingRule: the normalized path; else empty.
  std::string path;
  // Set for InvalidPath only.
  std::optional<SharePathRejection> rejection;

  friend bool operator==(const ShareRulesError&, const ShareRulesError&) = default;
};

struct CompiledRuleSet {
  std::vector<ShareRule> rules;  // normalized
  std::string digest;            // 64 lower-case hex characters
};

namespace share_rules {

// The path without its trailing slashes (the only change ever made), or why it is refused.
Expected<std::string, SharePathRejection> path_rejection(std::string_view path);

// ".git", or "git~" followed by one or more digits (a short-name alias), in any ASCII case.
bool is_protected_git_alias(std::string_view name);

// The path for a message: characters U+0000-U+001F and U+007F-U+009F (and any ill-formed
// byte) become "\xHH" per byte, upper-case hex; everything else is copied.
std::string display_path(std::string_view path);

// The rule that decides `path`: among the rules equal to it or folder rules above it, the
// one with the most names, the last in list order on a tie. Points into `rules`; nullptr
// when none matches.
const ShareRule* governing_rule(std::span<const ShareRule> rules, std::string_view path);
bool is_path_shared(std::span<const ShareRule> rules, std::string_view path);
// A folder is "partial" when rules inside it, at any depth, go against its own state.
SharePathState classify_path(std::span<const ShareRule> rules, std::string_view path,
                             bool is_folder);

// Validates every path, drops duplicates, rules already decided by a folder above them and
// excludes outside any included folder, and puts the rest in canonical order. The input is
// not changed. An empty result (only excludes, say) is not a failure.
Expected<std::vector<ShareRule>, ShareRulesError> normalize_rule_set(
    std::span<const ShareRule> rules);

// [{"path":…,"kind":…,"isDir":…},…] with nothing between the tokens.
std::string write_rules_json(std::span<const ShareRule> rules);
// "vantorel.share-rules.v1", 0x00, the rule count, then per rule the path length, the path,
// a kind byte and a folder byte; integers 32-bit big-endian.
std::string canonical_rule_bytes(std::span<const ShareRule> rules);
// SHA-256 of the canonical bytes in lower-case hex.
std::string rule_set_digest(std::span<const ShareRule> rules);

// The VNT-SHARE error of a normalization failure.
VntError to_error(const ShareRulesError& error);
// Normalizes and hashes the list the sharing engine received, which then uses the result in
// its place; a failure is the VNT-SHARE error of to_error.
Result<CompiledRuleSet> compile_rule_set(std::span<const ShareRule> rules);

}  // namespace share_rules
}  // namespace vnt
