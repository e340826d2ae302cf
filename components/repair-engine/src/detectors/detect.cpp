// The detection order and the parts every finding shares.
#include "finding_parts.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::repair_engine::detectors {

RecoverySourceInfo capsule_source(const DetectionContext& ctx) {
  return RecoverySourceInfo{RecoverySource::Capsule, ctx.capsule_count > 0, std::nullopt};
}

RecoverySourceInfo remote_source(const DetectionContext& ctx, std::optional<std::string> note) {
  return RecoverySourceInfo{RecoverySource::Remote, ctx.has_remotes, std::move(note)};
}

RecoverySourceInfo sibling_clone_source(const DetectionContext& ctx) {
  return RecoverySourceInfo{RecoverySource::SiblingClone, ctx.linked_worktrees >= 2, std::nullopt};
}

std::string short_id(std::string_view oid) { return std::string(oid.substr(0, 7)); }

std::vector<std::string> first_ten(const std::vector<std::string>& entries) {
  // The bound matters because an iterator moved past the end is undefined behaviour: 12 entries
  // give 10, 3 give 3, an empty list gives an empty one. The result is a copy, so callers may move
  // strings out of it.
  return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(entries.size(), 10))};
}

// Closes a finding's list with the Unrecoverable entry, marked not available, so it stands last
// behind the named sources.
std::vector<RecoverySourceInfo> recovery_sources(std::vector<RecoverySourceInfo> named) {
  named.push_back(RecoverySourceInfo{RecoverySource::Unrecoverable, false,
                                     "nothing is declared unrecoverable without verification"});
  return named;
}

DoctorFinding finish_finding(PendingFinding pending, const DetectionContext& ctx) {
  DoctorFinding f;
  // The id is drawn anew for each finding, so the same damage gets another id on the next scan and
  // cannot be matched by it.
  f.id = "fnd-" + crypto::uuid_v4();
  f.repository_id = ctx.repository_id;
  f.scan_id = ctx.scan_id;
  f.category = pending.category;
  f.severity = pending.severity;
  f.confidence = pending.confidence;
  f.title = std::move(pending.title);
  f.summary = std::move(pending.summary);
  f.evidence = std::move(pending.evidence);
  f.likely_root_cause = std::move(pending.likely_root_cause);
  f.impact = std::move(pending.impact);
  f.at_risk_data = std::move(pending.at_risk_data);
  f.recovery_sources = std::move(pending.recovery_sources);
  f.supported_repair_recipe_ids = std::move(pending.supported_repair_recipe_ids);
  f.status = FindingStatus::Open;
  return f;
}

HealthVerdict detect(const DetectionContext& ctx) {
  Findings findings;
  // The order shows in the result: group_findings keeps groups of equal severity in the order they
  // were first found, and recommended_action takes the first group with a recipe. Swapping two
  // detectors can therefore change the recommended repair.
  detect_index(ctx, findings);
  detect_head_and_refs(ctx, findings);
  detect_detached_tips(ctx, findings);
  detect_operations(ctx, findings);
  detect_lock_files(ctx, findings);
  detect_worktrees(ctx, findings);
  detect_remotes_and_upstreams(ctx, findings);
  detect_submodules_and_lfs(ctx, findings);
  detect_config_commands(ctx, findings);
  detect_recorded_deletions(ctx, findings);
  detect_maintenance(ctx, findings);
  return health_verdict(group_findings(std::move(findings)), *ctx.evidence);
}

}  // namespace vnt::repair_engine::detectors
