// Findings from evidence: the fixed sequence of detectors, the grouping of their findings by
// root cause and the health verdict derived from them. A pure computation: no Git, no file,
// no database; only the evidence and what the scan adds beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/repair-engine/doctor_model.h"
#include "vantorel/repair-engine/evidence.h"

namespace vnt::repair_engine::detectors {

// What the scan hands the detectors beside the evidence, which it borrows.
struct DetectionContext {
  // (ref name, captured tip) of branch deletions the flight recorder saw, newest first.
  std::vector<std::pair<std::string, std::string>> deleted_branches;
  std::string repository_id;
  std::string scan_id;
  const evidence::RepositoryEvidence* evidence = nullptr;
  std::uint32_t capsule_count = 0;     // 0 when the capsule list could not be read
  std::uint32_t linked_worktrees = 0;  // worktree entries minus one, not below 0
  bool has_remotes = false;
};

// The groups in order of urgency and what the health report shows of them.
struct HealthVerdict {
  std::vector<FindingGroup> groups;
  std::vector<std::string> at_risk_work;
  std::optional<std::string> safe_mode_reason;  // present exactly when safe_mode
  std::optional<RecommendedAction> recommended_action;
  bool safe_mode = false;
  Confidence confidence = Confidence::Confirmed;
  HealthStatus status = HealthStatus::Unknown;
};

// One detector's result before it carries ids.
struct PendingFinding {
  std::string title;
  std::string summary;
  std::vector<EvidenceItem> evidence;
  std::string likely_root_cause;
  std::string impact;
  std::vector<std::string> at_risk_data;
  std::vector<RecoverySourceInfo> recovery_sources;
  std::vector<std::string> supported_repair_recipe_ids;
  FindingCategory category = FindingCategory::RepositoryLayout;
  Severity severity = Severity::Info;
  Confidence confidence = Confidence::Confirmed;
};

// Every detector in its fixed order, then grouping and verdict. Cannot fail. Each finding
// has a fresh "fnd-" id, the context's repository and scan ids, and status open.
HealthVerdict detect(const DetectionContext& ctx);

// The finding of a pending one: a fresh id, the context's ids, no manual alternatives, no
// false-positive note, status open.
DoctorFinding finish_finding(PendingFinding pending, const DetectionContext& ctx);

// The entries a detector names (source, available, note), followed by the closing
// "unrecoverable" entry every finding carries.
std::vector<RecoverySourceInfo> recovery_sources(std::vector<RecoverySourceInfo> named);

// Findings in detection order into groups by (category, root cause, first recipe), sorted by
// severity, highest first; equal severities keep the order they were created in.
std::vector<FindingGroup> group_findings(std::vector<DoctorFinding> findings);

// The verdict over sorted groups: work at risk, Safe Mode and its reason, status, confidence
// and the recommended action.
HealthVerdict health_verdict(std::vector<FindingGroup> groups,
                             const evidence::RepositoryEvidence& evidence);

// True when a remote URL is usable: no white space or control character, and a scheme of
// ASCII letters, digits, "+", "-", "." before "://", or a local, drive, user@host:path or
// slash-holding form.
bool remote_url_is_valid(std::string_view url);

// True when a `git status` failure names a damaged index (Git's own index read messages)
// rather than another refusal such as an ownership check.
bool is_index_read_failure(std::string_view status_error);

}  // namespace vnt::repair_engine::detectors
