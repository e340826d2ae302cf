/*
 * Brings a list of share rules into one normal form and derives a digest from it.
 * normalize_rule_set validates paths, folds duplicates, drops rules that change nothing and sorts
 * the rest, so lists differing only in those respects come out identical. compile_rule_set runs
 * that step first and hashes its result, because the digest functions take rules in the order
 * given. The JSON text is used here to enforce a size limit, while the digest is taken over a
 * separate binary layout.
 */
#include "vantorel/git-domain/share_rules.h"
#include "vantorel/git-domain/share_rules_json.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "share_path_names.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/area_errors.h"

namespace vnt::share_rules {
namespace {

using detail::name_count;

// Starts the hashed bytes, so changing it changes every digest.
constexpr std::string_view kCanonicalTag = "vantorel.share-rules.v1";

// Calls `visit` with each folder strictly above `path`, nearest first, until it returns true.
template <class Visit>
bool any_ancestor(std::string_view path, Visit visit) {
  // For "a/b/c" this visits "a/b" and then "a". Requiring slash > 0 keeps slash - 1 from wrapping
  // around and avoids visiting an empty folder name.
  for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = path.rfind('/', slash - 1)) {
    if (visit(path.substr(0, slash))) return true;
  }
  return false;
}

// The rules for which `keep` holds, in order. `keep` is asked about every rule before any is
// moved, so it may look at the whole list.
template <class Keep>
std::vector<ShareRule> filter(std::vector<ShareRule> rules, Keep keep) {
  std::vector<bool> kept(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) kept[i] = keep(rules[i]);
  std::vector<ShareRule> out;
  out.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (kept[i]) out.push_back(std::move(rules[i]));
  return out;
}

// Drops rules decided already by the nearest folder rule above them; every rule is judged
// against the whole list, so a chain of same-kind folders keeps only its top.
std::vector<ShareRule> drop_redundant(std::vector<ShareRule> rules) {
  // Paths are unique once duplicates are gone.
  std::unordered_map<std::string, ShareRuleKind> folders;
  // File rules stay out because nothing inherits from them. The map holds copies of the paths, so
  // it stays intact when filter moves the rules.
  for (const ShareRule& rule : rules)
    if (rule.is_dir) folders.emplace(rule.path, rule.kind);
  // With include "docs", include "docs/api" and exclude "docs/api/x", the middle rule goes because
  // "docs" already says the same. The exclude stays: its nearest folder rule is "docs/api", which
  // still counts here although it is being dropped.
  return filter(std::move(rules), [&](const ShareRule& rule) {
    std::optional<ShareRuleKind> nearest;
    any_ancestor(rule.path, [&](std::string_view folder) {
      auto it = folders.find(std::string(folder));
      if (it == folders.end()) return false;
      nearest = it->second;
      return true;
    });
    // An empty optional is unequal to any kind, so a rule with no folder rule above it is kept.
    return nearest != rule.kind;
  });
}

// Drops excludes that no included folder lies above.
std::vector<ShareRule> drop_orphan_excludes(std::vector<ShareRule> rules) {
  std::unordered_set<std::string> included;
  for (const ShareRule& rule : rules)
    if (rule.is_dir && rule.kind == ShareRuleKind::Include) included.insert(rule.path);
  // A path without a rule is unshared anyway, so an exclude matters only beneath an include.
  // Exclude "tmp" on its own is dropped; exclude "docs/tmp" stays if the folder "docs" is
  // included.
  return filter(std::move(rules), [&](const ShareRule& rule) {
    return rule.kind == ShareRuleKind::Include ||
           any_ancestor(rule.path, [&](std::string_view folder) {
             return included.contains(std::string(folder));
           });
  });
}

// Writes the high byte first by shifting, so the bytes do not depend on the host: 258 becomes 00
// 00 01 02. The value must fit in 32 bits, because the cast discards anything above.
void append_u32_be(std::string& out, std::size_t value) {
  const auto v = static_cast<uint32_t>(value);
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16 & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

}  // namespace

// Stops at the first problem and returns it. Paths are normalized before duplicates are sought, so
// "docs" and "docs/" meet as the same rule.
Expected<std::vector<ShareRule>, ShareRulesError> normalize_rule_set(
    std::span<const ShareRule> input) {
  using ErrorKind = ShareRulesError::Kind;
  if (input.empty()) return unexpected(ShareRulesError{ErrorKind::EmptyRuleSet, {}, {}});
  // Counts the rules as passed in, before duplicates and redundant ones are removed.
  if (input.size() > SHARE_RULES_MAX_COUNT)
    return unexpected(ShareRulesError{ErrorKind::TooManyRules, {}, {}});

  std::vector<ShareRule> rules;
  rules.reserve(input.size());
  for (const ShareRule& rule : input) {
    auto normalized = path_rejection(rule.path);
    // Reports the path as the caller wrote it, since there is no normalized form to show.
    if (!normalized)
      return unexpected(ShareRulesError{ErrorKind::InvalidPath, rule.path, normalized.error()});
    rules.push_back(ShareRule{std::move(normalized).value(), rule.kind, rule.is_dir});
  }

  std::vector<ShareRule> unique;
  unique.reserve(rules.size());
  {
    // The keys are views into strings owned by `rules`, so that vector must not change while the
    // map lives. For this reason the loop copies rules into `unique` and does not move them.
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(rules.size());
    for (const ShareRule& rule : rules) {
      // Stores the position the rule takes in `unique` if it is new; for a known path the earlier
      // position is left in place.
      auto [it, fresh] = seen.emplace(rule.path, unique.size());
      if (fresh) {
        unique.push_back(rule);
        continue;
      }
      const ShareRule& earlier = unique[it->second];
      // An exact repeat is folded silently. The same path as include and exclude, or as file and
      // folder, is a conflict, because neither entry has precedence.
      if (earlier.kind != rule.kind || earlier.is_dir != rule.is_dir)
        return unexpected(ShareRulesError{ErrorKind::ConflictingRule, rule.path, {}});
    }
  }

  // One pass of each is enough. A dropped orphan exclude has no included folder above it, so
  // removing it cannot make an include below it redundant, and excludes directly governed by it
  // went in the first pass.
  std::vector<ShareRule> result = drop_orphan_excludes(drop_redundant(std::move(unique)));
  std::stable_sort(result.begin(), result.end(), [](const ShareRule& a, const ShareRule& b) {
    // Depth comes before spelling, so "b" sorts ahead of "a/z" and a folder precedes whatever lies
    // inside it.
    const std::size_t an = name_count(a.path), bn = name_count(b.path);
    if (an != bn) return an < bn;
    // std::string compares as unsigned bytes, a prefix before its extensions.
    if (a.path != b.path) return a.path < b.path;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.is_dir < b.is_dir;
  });

  // Measured on the final list, so rules that were dropped do not use up the limit.
  if (write_rules_json(result).size() > SHARE_RULES_MAX_JSON_BYTES)
    return unexpected(ShareRulesError{ErrorKind::RuleSetTooLarge, {}, {}});
  return result;
}

std::string write_rules_json(std::span<const ShareRule> rules) {
  return json::to_json(std::vector<ShareRule>(rules.begin(), rules.end()));
}

// Layout: tag, zero byte, rule count, then for each rule its path length, path, kind byte and
// folder byte. The length prefix fixes where a path ends. An included folder "docs" contributes 00
// 00 00 04, the four letters, 00 and 01.
std::string canonical_rule_bytes(std::span<const ShareRule> rules) {
  std::string out(kCanonicalTag);
  out += '\0';
  append_u32_be(out, rules.size());
  for (const ShareRule& rule : rules) {
    append_u32_be(out, rule.path.size());
    out += rule.path;
    // The byte is spelled out and not cast from the enum, so reordering the enumerators would
    // leave existing digests unchanged.
    out += static_cast<char>(rule.kind == ShareRuleKind::Include ? 0 : 1);
    out += static_cast<char>(rule.is_dir ? 1 : 0);
  }
  return out;
}

std::string rule_set_digest(std::span<const ShareRule> rules) {
  return crypto::sha256_hex(canonical_rule_bytes(rules));
}

VntError to_error(const ShareRulesError& error) {
  switch (error.kind) {
    case ShareRulesError::Kind::EmptyRuleSet: return share_empty_error();
    case ShareRulesError::Kind::TooManyRules: return share_too_many_rules_error();
    case ShareRulesError::Kind::InvalidPath:
      return share_path_rejected_error(
          error.path, error.rejection ? error.rejection->message() : std::string());
    case ShareRulesError::Kind::ConflictingRule: return share_rule_conflict_error(error.path);
    case ShareRulesError::Kind::RuleSetTooLarge: return share_rules_too_large_error();
  }
  // Reached only by a kind outside the enum.
  return share_empty_error();
}

Result<CompiledRuleSet> compile_rule_set(std::span<const ShareRule> rules) {
  auto normalized = normalize_rule_set(rules);
  if (!normalized) return to_error(normalized.error());
  // Must run before the rules are moved into the result, or it would hash a moved-from vector.
  std::string digest = rule_set_digest(*normalized);
  return CompiledRuleSet{std::move(normalized).value(), std::move(digest)};
}

}  // namespace vnt::share_rules
