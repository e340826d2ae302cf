// The eight rules this engine checks. Each looks only at the operation types it names and
// passes every other one.
#include <algorithm>

#include "evaluation.h"

namespace vnt::policy::detail {

namespace {

using Check = std::optional<std::string> (*)(const json::Value&, OperationType, const ParameterMap&,
                                             const PolicyContext&);

// The text elements of an option array; other elements, and an option that is no array,
// give nothing.
std::vector<std::string> text_elements(const json::Value& configuration, std::string_view key) {
  std::vector<std::string> out;
  const json::Value* option = configuration.find(key);
  if (option == nullptr || !option->is_array()) return out;
  for (const json::Value& element : option->as_array()) {
    if (element.is_string()) out.push_back(element.as_string());
  }
  return out;
}

std::vector<std::string> with_default(std::vector<std::string> configured,
                                      std::vector<std::string> fallback) {
  // An option that is missing, is no array or holds no text arrives here as an empty list, so
  // "branches": [] still protects main and master. A configured list replaces the fallback and
  // does not add to it: ["release"] alone leaves main unprotected.
  return configured.empty() ? fallback : configured;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A push that overwrites the remote branch: a force-push, or a push with a lease.
bool is_forced_push(OperationType type, const ParameterMap& parameters) {
  return type == OperationType::ForcePush ||
         (type == OperationType::Push && param_flag(parameters, "forceWithLease"));
}

bool is_hard_reset(OperationType type, const ParameterMap& parameters) {
  // An absent mode compares unequal to "hard", so a reset without one does not count. Surrounding
  // white space is trimmed first, but the case must match.
  return type == OperationType::Reset && param_optional(parameters, "mode") == "hard";
}

// Covers three ways to lose a protected branch: deleting it, force-pushing it and hard-resetting
// it. Each takes the branch from a different place, namely the delete parameter, the pushed ref or
// the current branch. Names are compared whole and with case, so "main" does not cover "main-2".
std::optional<std::string> protected_branches(const json::Value& configuration, OperationType type,
                                              const ParameterMap& parameters,
                                              const PolicyContext& context) {
  const std::vector<std::string> protected_list =
      with_default(text_elements(configuration, "branches"), {"main", "master"});
  const std::string current = context.branch.value_or("");

  if (type == OperationType::BranchDelete || type == OperationType::RemoteBranchDelete) {
    // The two delete operations carry the branch under different keys: "name" for a local delete
    // and "branch" for a remote one. A missing or blank name gives no finding.
    auto name = param_optional(parameters, type == OperationType::BranchDelete ? "name" : "branch");
    if (name && contains(protected_list, *name)) {
      return "deleting the protected branch " + in_quotes(*name) + " is blocked";
    }
    return std::nullopt;
  }
  if (is_forced_push(type, parameters)) {
    // The branch the push sends, which need not be the one checked out.
    const std::string pushed = param_optional(parameters, "ref").value_or(current);
    // With feature checked out and ref set to main, pushed is main and the push is stopped.
    // Without a ref the current branch is judged instead.
    if (contains(protected_list, pushed)) {
      return "force-pushing the protected branch " + in_quotes(pushed) + " is blocked";
    }
    return std::nullopt;
  }
  // A reset moves the current branch, so there must be one. Without the context.branch test a
  // missing branch would read as "" and match an empty text in the configured list.
  if (is_hard_reset(type, parameters) && context.branch && contains(protected_list, current)) {
    return "hard reset on the protected branch " + in_quotes(current) + " is blocked";
  }
  return std::nullopt;
}

// Asks for a non-blank "leaseBasis" on both kinds of forced push, so a plain push with
// forceWithLease set needs one too. The value itself is not examined, and the configuration has no
// say.
std::optional<std::string> unconditional_force_push(const json::Value&, OperationType type,
                                                    const ParameterMap& parameters,
                                                    const PolicyContext&) {
  if (!is_forced_push(type, parameters) || param_optional(parameters, "leaseBasis")) {
    return std::nullopt;
  }
  return "force push without a lease basis is refused (unconditional)";
}

// Gives a finding whenever the operation is one of the destructive kinds. It does not look for a
// preview or an override, so what follows from the finding depends on the effect in force.
std::optional<std::string> simulation_for_destructive(const json::Value&, OperationType type,
                                                      const ParameterMap& parameters,
                                                      const PolicyContext& context) {
  // A rebase counts only when the context has an upstream. A hard reset or a clean counts with or
  // without one.
  const bool rewrites_published =
      (type == OperationType::Rebase || type == OperationType::InteractiveRebase) &&
      context.upstream.has_value();
  if (!rewrites_published && !is_hard_reset(type, parameters) && type != OperationType::Clean) {
    return std::nullopt;
  }
  return "destructive or history-rewriting operation requires a simulated preview or an "
         "explicit override";
}

// The one check that ignores the operation type, so a "noVerify" of "true" gives a finding on
// whatever operation carries it.
std::optional<std::string> no_verify(const json::Value&, OperationType,
                                     const ParameterMap& parameters, const PolicyContext&) {
  auto found = parameters.find("noVerify");
  if (found == parameters.end() || found->second != "true") return std::nullopt;
  return "--no-verify hook bypass is refused";
}

std::optional<std::string> commit_signing(const json::Value&, OperationType type,
                                          const ParameterMap& parameters, const PolicyContext&) {
  if (type != OperationType::Commit || param_flag(parameters, "sign")) return std::nullopt;
  return "the commit is not signed";
}

// Does nothing until "domains" holds at least one text, since there is no default list to fall
// back on.
std::optional<std::string> author_domains(const json::Value& configuration, OperationType type,
                                          const ParameterMap&, const PolicyContext& context) {
  if (type != OperationType::Commit) return std::nullopt;
  const std::vector<std::string> allowed = text_elements(configuration, "domains");
  if (allowed.empty()) return std::nullopt;
  std::string domain = context.author_email.value_or("");
  if (auto at = domain.rfind('@'); at != std::string::npos) domain.erase(0, at + 1);
  if (contains(allowed, domain)) return std::nullopt;
  return "author domain " + in_quotes(domain) + " is not in the allowed list";
}

// Accepts "feature/x-1" and "2fa", and turns down "Feature" for its capital and "-x" for its first
// character. The test for an empty name must come before front(), which is undefined on an empty
// view.
bool follows_branch_convention(std::string_view name) {
  auto lower_alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // Every allowed character is ASCII, so any byte of a multi-byte character fails here.
  bool allowed = std::all_of(name.begin(), name.end(), [&](char c) {
    return lower_alnum(c) || c == '-' || c == '.' || c == '/' || c == '_';
  });
  return allowed && !name.empty() && lower_alnum(name.front());
}

std::optional<std::string> branch_naming(const json::Value&, OperationType type,
                                         const ParameterMap& parameters, const PolicyContext&) {
  if (type != OperationType::BranchCreate) return std::nullopt;
  // A missing name is judged as "", which breaks the convention, so creating a branch without a
  // name gives a finding.
  const std::string name = param_optional(parameters, "name").value_or("");
  if (follows_branch_convention(name)) return std::nullopt;
  return "branch name " + in_quotes(name) +
         " does not match the convention (lowercase alnum + . _ / -, starting alnum)";
}

std::optional<std::string> message_convention(const json::Value& configuration, OperationType type,
                                              const ParameterMap& parameters,
                                              const PolicyContext&) {
  if (type != OperationType::Commit) return std::nullopt;
  const std::vector<std::string> prefixes =
      with_default(text_elements(configuration, "prefixes"),
                   {"feat", "fix", "chore", "docs", "test", "refactor"});
  // The message is trimmed before the test, so blank lines above "fix: typo" do no harm. A missing
  // message becomes "" and matches no prefix.
  const std::string message = param_optional(parameters, "message").value_or("");
  for (const std::string& prefix : prefixes) {
    // The colon must follow the prefix directly: "feat: add" passes, while "feature: add" does
    // not, because its fifth character is "u".
    if (message.starts_with(prefix + ":")) return std::nullopt;
  }
  // Names the prefixes in force, configured or default, in list order, so the finding shows what
  // would have been accepted.
  std::string listed;
  for (const std::string& prefix : prefixes) {
    if (!listed.empty()) listed += ", ";
    listed += prefix;
  }
  return "commit message does not start with a conventional prefix (" + listed + ")";
}

// Ties a rule id to the function that checks it. The functions share one signature so that they
// fit one table, which is why some leave parameters unnamed.
struct RuleCheck {
  std::string_view rule_id;
  Check check;
};

// An id here must equal the id in policy_rule_catalogue() exactly, since check_rule finds the
// function by that text. A new evaluated rule needs an entry in both places; without one here it
// would never give a finding.
constexpr RuleCheck kChecks[] = {
    {"protected-branches", protected_branches},
    {"disallow-unconditional-force-push", unconditional_force_push},
    {"require-simulation-for-destructive", simulation_for_destructive},
    {"restrict-no-verify", no_verify},
    {"require-commit-signing", commit_signing},
    {"allowed-author-domains", author_domains},
    {"branch-naming-convention", branch_naming},
    {"commit-message-convention", message_convention},
};

}  // namespace

std::optional<std::string> check_rule(std::string_view rule_id, const json::Value& configuration,
                                      OperationType type, const ParameterMap& parameters,
                                      const PolicyContext& context) {
  for (const RuleCheck& entry : kChecks) {
    if (entry.rule_id == rule_id) return entry.check(configuration, type, parameters, context);
  }
  // An id without a check counts as passed, so it adds no decision to the evaluation.
  return std::nullopt;
}

}  // namespace vnt::policy::detail
