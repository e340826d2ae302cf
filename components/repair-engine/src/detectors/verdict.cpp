// Findings into groups by root cause, and the verdict the health report shows.
#include <algorithm>

#include "finding_parts.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/repair-engine/recipes.h"

namespace vnt::repair_engine::detectors {
namespace {

// Only the front of the list counts, so the order in which a detector lists its recipes decides
// which one is recommended. A finding with no recipe gives none.
std::optional<std::string> first_recipe(const DoctorFinding& f) {
  if (f.supported_repair_recipe_ids.empty()) return std::nullopt;
  return f.supported_repair_recipe_ids.front();
}

std::vector<std::string> at_risk_work(const evidence::RepositoryEvidence& e) {
  std::vector<std::string> lines;
  // Counts of zero leave no line: 3 staged, 0 modified and 2 untracked files give "3 staged
  // file(s)" and "2 untracked file(s)". An empty result means nothing was counted as at risk.
  auto count = [&](std::size_t n, std::string_view what) {
    if (n > 0) lines.push_back(std::to_string(n) + " " + std::string(what) + " file(s)");
  };
  count(e.staged_paths.size(), "staged");
  count(e.unstaged_paths.size(), "modified");
  count(e.untracked_count, "untracked");
  count(e.conflicted_paths.size(), "conflicted");
  for (const evidence::DetachedCommit& c : e.detached_commits)
    lines.push_back("unanchored commit " + short_id(c.oid) + " " + c.subject);
  return lines;
}

// Reads the evidence directly, not the findings, so Safe Mode does not depend on how detectors
// classify a failure. Any git status error switches it on, a refusal included.
std::optional<std::string> safe_mode_reason(const evidence::RepositoryEvidence& e) {
  const evidence::IndexEvidence& index = e.index;
  const bool safe = index.status_error || index.signature_ok == false || index.checksum_ok == false ||
                    index.incomplete || e.head_problem;
  if (!safe) return std::nullopt;
  // The most specific text wins: the status error, then the HEAD problem. The general wording
  // remains for an index that failed its own checks while both of those are absent.
  const std::string cause = index.status_error ? *index.status_error
                            : e.head_problem   ? *e.head_problem
                                               : std::string("index/HEAD read error");
  return "Opened in Safe Mode: " + cause +
         ". While in Safe Mode Vantorel will not run this repository's hooks, will not fetch or run any "
         "network step, will not run maintenance tasks, and will not write to this repository's "
         "configuration. Mutating controls are locked in the interface. External diff and merge tools "
         "are never run, in any mode. Content filters this repository declares can still run during a "
         "repair that restores files. Safe Mode does not sandbox them.";
}

// A collection that could not even find the Git directory, or could not run Git, knows
// nothing of the repository's health.
bool nothing_known(const evidence::RepositoryEvidence& e) {
  // The note is recognised by its opening text, so that wording is part of the contract with
  // whoever writes the note.
  const bool no_git_dir = std::any_of(e.notes.begin(), e.notes.end(), [](const std::string& note) {
    return note.rfind("git-dir resolution: ", 0) == 0;
  });
  // An unknown Git version counts only together with at least one note.
  return no_git_dir || (!e.notes.empty() && e.git_version == "unknown");
}

// By severity: a finding worth a note (severity info) is no reason for attention, and a
// maintenance finding never makes the repository worse than attention.
HealthStatus status_of(const std::vector<FindingGroup>& groups, const evidence::RepositoryEvidence& e) {
  // No findings means healthy only if the collection could look at all; otherwise silence would
  // pass for good health.
  if (groups.empty()) return nothing_known(e) ? HealthStatus::Unknown : HealthStatus::Healthy;
  std::optional<Severity> worst;
  bool maintenance_warns = false;
  for (const FindingGroup& g : groups) {
    // The first finding can speak for its group because group_findings puts only findings of one
    // category together.
    if (g.findings.front().category == FindingCategory::PerformanceMaintenance) {
      maintenance_warns = maintenance_warns || g.severity >= Severity::Warning;
      continue;
    }
    // Comparing severities, here and in the sort, relies on the enum running from mild to grave.
    if (!worst || g.severity > *worst) worst = g.severity;
  }
  // With maintenance groups alone nothing was recorded as worst, and Info stands in. A Critical
  // maintenance group beside an Info group thus ends as Attention, through the last return.
  switch (worst.value_or(Severity::Info)) {
    case Severity::Critical: return HealthStatus::RecoveryRequired;
    case Severity::Error: return HealthStatus::Damaged;
    case Severity::Warning: return HealthStatus::Attention;
    case Severity::Info: break;
  }
  return maintenance_warns ? HealthStatus::Attention : HealthStatus::Healthy;
}

// Every remark on a degraded probe and every probe whose run failed lowers the confidence:
// a probe that could not run has said nothing about the repository.
Confidence confidence_of(const evidence::RepositoryEvidence& e) {
  // One note and one unread probe make 2 and still give High; a third remark gives Medium, the
  // lowest value used here.
  const std::size_t degraded = e.notes.size() + e.unread.size();
  if (degraded == 0) return Confidence::Confirmed;
  return degraded <= 2 ? Confidence::High : Confidence::Medium;
}

std::optional<RecommendedAction> recommended_action(const std::vector<FindingGroup>& groups) {
  // Expects the groups sorted by severity, so the gravest one with a recipe is chosen, even if
  // graver groups without a recipe stand before it.
  for (const FindingGroup& g : groups) {
    if (!g.recommended_recipe_id) continue;
    auto recipe = recipe_by_id(*g.recommended_recipe_id);
    // An id with no recipe behind it ends the search with no recommendation; later groups are not
    // tried.
    if (!recipe) return std::nullopt;
    return RecommendedAction{recipe->title, recipe->summary, g.recommended_recipe_id};
  }
  return std::nullopt;
}

}  // namespace

std::vector<FindingGroup> group_findings(std::vector<DoctorFinding> findings) {
  std::vector<FindingGroup> groups;
  for (DoctorFinding& f : findings) {
    const std::optional<std::string> recipe = first_recipe(f);
    // Findings join when category, first recipe and cause text are all equal, and two absent
    // recipes count as equal. Two malformed refs and one missing object give two groups, with the
    // missing object's Critical group sorted first.
    auto same = std::find_if(groups.begin(), groups.end(), [&](const FindingGroup& g) {
      return g.findings.front().category == f.category && g.recommended_recipe_id == recipe &&
             g.root_cause == f.likely_root_cause;
    });
    if (same != groups.end()) {
      same->severity = std::max(same->severity, f.severity);
      same->findings.push_back(std::move(f));
      continue;
    }
    FindingGroup g;
    g.id = "grp-" + crypto::uuid_v4();
    // The cause and severity are copied before the finding is moved into the group, since its
    // strings cannot be relied on afterwards.
    g.root_cause = f.likely_root_cause;
    g.severity = f.severity;
    g.recommended_recipe_id = recipe;
    g.findings.push_back(std::move(f));
    groups.push_back(std::move(g));
  }
  // A stable sort keeps groups of equal severity in detection order, so the same evidence gives
  // the same order and recommendation.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const FindingGroup& a, const FindingGroup& b) { return a.severity > b.severity; });
  return groups;
}

HealthVerdict health_verdict(std::vector<FindingGroup> groups, const evidence::RepositoryEvidence& e) {
  HealthVerdict v;
  v.at_risk_work = at_risk_work(e);
  v.safe_mode_reason = safe_mode_reason(e);
  // Derived from the reason, so the flag and the text cannot disagree.
  v.safe_mode = v.safe_mode_reason.has_value();
  v.status = status_of(groups, e);
  v.confidence = confidence_of(e);
  v.recommended_action = recommended_action(groups);
  // Moved last because the status and the recommendation above still read the groups.
  v.groups = std::move(groups);
  return v;
}

}  // namespace vnt::repair_engine::detectors
