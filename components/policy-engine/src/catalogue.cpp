/*
 * Defines the built-in policy rules as a compile-time table and lends it out as a read-only view.
 * Rules are plain data here: an entry states its default effect and whether the engine evaluates
 * it, while the checks themselves live elsewhere. Changing an entry's flag therefore does not add
 * a check.
 */
#include <array>

#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::policy {

namespace {

using enum PolicyEffect;

// Initialisers follow the member order of PolicyRule: id, description, cover note, default effect,
// evaluated. Entries that are not evaluated carry a cover note, and evaluated ones leave it empty.
// The size must match the entries: one too many fails to compile, while one too few leaves a blank
// rule at the end.
constexpr std::array<PolicyRule, 15> kCatalogue = {{
    {"protected-branches", "Protected branches reject force pushes, deletion, and hard resets.", "",
     Blocking, true},
    {"disallow-unconditional-force-push", "Force push without a lease basis is refused.", "",
     Blocking, true},
    {"require-fresh-fetch-before-force-with-lease",
     "Fetch freshness cannot be verified deterministically offline.",
     "Advisory note only in v1 (SAFE-009 lease re-validation runs at execution).", Advisory, false},
    {"require-simulation-for-destructive",
     "Hard reset, clean, and rebase of published work need a simulated preview or an explicit "
     "override.",
     "", ApprovalRequired, true},
    {"require-capsule-before-selected-operations",
     "Capsules before caution/destructive operations.",
     "Engine-enforced since P2 (checkpoint policy blocks without one).", Blocking, false},
    {"restrict-no-verify", "--no-verify hook bypass is refused.", "", Blocking, true},
    {"require-commit-signing", "Commits should be signed.", "", Warning, true},
    {"allowed-author-domains", "Author email domains are restricted.", "", Warning, true},
    {"restrict-hooks-filters-untrusted", "Hooks/filters in untrusted repositories.",
     "Declared; enforcement lands with hook management.", Warning, false},
    {"restrict-agent-paths-and-git-actions", "Agent path/git restrictions.",
     "Enforced by the P8 agent shim (AGENT-005/006).", Blocking, false},
    {"branch-naming-convention", "Branch names follow the convention.", "", Warning, true},
    {"commit-message-convention", "Commit messages follow the convention.", "", Warning, true},
    {"require-validation-commands", "Validation commands before selected commits.",
     "Covered by the P7 composer validation allowlist.", Warning, false},
    {"capsule-retention-cloud-sync-rules", "Capsule retention and cloud-sync rules.",
     "Covered by the P9 sync opt-in design.", Advisory, false},
    {"approved-ai-providers-and-redaction", "Approved AI providers and redaction requirements.",
     "Covered structurally: explicit provider per call, class gates, redaction (§13).", Blocking,
     false},
}};

}  // namespace

// The span points at static storage, so callers may keep it, and the string views inside, for the
// life of the program.
std::span<const PolicyRule> policy_rule_catalogue() { return kCatalogue; }

}  // namespace vnt::policy
