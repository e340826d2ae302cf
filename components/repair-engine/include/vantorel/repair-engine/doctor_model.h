// What the repository doctor tells about one repository: a health report per scan, its
// finding groups and findings with their evidence and recovery sources. Plain values; their
// one stored JSON form is in doctor_json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/read_error.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::repair_engine {

enum class Severity { Info, Warning, Error, Critical };
enum class HealthStatus { Healthy, Attention, Damaged, RecoveryRequired, Unknown };
// The operation model's four levels: one enumeration for a finding, a report and a recipe.
using Confidence = vnt::Confidence;
enum class RecoverySource { LocalData, Remote, SiblingClone, Capsule, AdvancedManual, Unrecoverable };
enum class FindingCategory {
  RepositoryLayout,
  HeadRefs,
  ObjectsPacks,
  Index,
  Operations,
  Worktrees,
  RemotesTransport,
  Submodules,
  Lfs,
  FilesystemEnvironment,
  ConfigurationIdentity,
  PerformanceMaintenance,
};
enum class FindingStatus { Open, Repairing, Resolved, Dismissed, Escalated };
enum class RepairOutcome { VerifiedHealthy, Partial, Failed, RolledBack, InProgress };

// One observation behind a finding.
struct EvidenceItem {
  std::string id;  // short key within its finding ("lock", "idx-version")
  std::string label;
  std::string value;
  bool raw_available = false;  // the raw evidence is kept on this device
  friend bool operator==(const EvidenceItem&, const EvidenceItem&) = default;
};

// One place lost data could be brought back from.
struct RecoverySourceInfo {
  RecoverySource source = RecoverySource::Unrecoverable;
  bool available = false;
  std::optional<std::string> note;
  friend bool operator==(const RecoverySourceInfo&, const RecoverySourceInfo&) = default;
};

// One problem found by one detector.
struct DoctorFinding {
  std::string id;  // "fnd-" + UUID
  std::string repository_id;
  std::string scan_id;  // "scn-" + UUID
  FindingCategory category = FindingCategory::RepositoryLayout;
  Severity severity = Severity::Info;
  Confidence confidence = Confidence::Low;
  std::string title;
  std::string summary;
  std::vector<EvidenceItem> evidence;
  std::string likely_root_cause;
  std::string impact;
  std::vector<std::string> at_risk_data;
  std::vector<RecoverySourceInfo> recovery_sources;
  std::vector<std::string> supported_repair_recipe_ids;
  std::vector<std::string> manual_alternatives;
  std::optional<std::string> false_positive_notes;
  FindingStatus status = FindingStatus::Open;
  friend bool operator==(const DoctorFinding&, const DoctorFinding&) = default;
};

// Findings that share one root cause.
struct FindingGroup {
  std::string id;  // "grp-" + UUID
  std::string root_cause;
  Severity severity = Severity::Info;
  std::vector<DoctorFinding> findings;
  std::optional<std::string> recommended_recipe_id;
  friend bool operator==(const FindingGroup&, const FindingGroup&) = default;
};

// The step the doctor recommends next.
struct RecommendedAction {
  std::string label;
  std::string description;
  std::optional<std::string> recipe_id;
  friend bool operator==(const RecommendedAction&, const RecommendedAction&) = default;
};

// The repository's capsules as the scan saw them.
struct CapsuleStatusInfo {
  std::optional<std::string> last_capsule_at;  // absent when there is none
  std::uint32_t count = 0;
  std::uint64_t total_size_bytes = 0;
  friend bool operator==(const CapsuleStatusInfo&, const CapsuleStatusInfo&) = default;
};

// The result of one scan of one repository.
struct HealthReport {
  std::string repository_id;
  HealthStatus status = HealthStatus::Unknown;
  Confidence confidence = Confidence::Low;
  std::string last_scan_at;  // UTC timestamp text
  bool safe_mode = false;
  std::optional<std::string> safe_mode_reason;
  // Findings in groups of severity critical.
  std::uint32_t critical_findings = 0;
  std::vector<FindingGroup> groups;
  std::vector<std::string> at_risk_work;
  std::vector<RecoverySourceInfo> recovery_sources;
  std::optional<RecommendedAction> recommended_action;
  CapsuleStatusInfo capsule_status;
  friend bool operator==(const HealthReport&, const HealthReport&) = default;
};

// The bare texts of table columns ("recovery-required", "in-progress", ...).
std::string_view severity_text(Severity value);
std::string_view health_status_text(HealthStatus value);
std::string_view confidence_text(Confidence value);
std::string_view finding_category_text(FindingCategory value);
std::string_view finding_status_text(FindingStatus value);
std::string_view repair_outcome_text(RepairOutcome value);
// A stored result column: a text that is none of the five reads as Failed.
RepairOutcome repair_outcome_from_column(std::string_view text);

// The stored JSON texts of the two records kept in "app.db" (compact, declared order, empty
// optional members left out). Reading fails with the reader's message, which ends in
// " at line L column C"; nothing of a partly read record is returned.
std::string health_report_json(const HealthReport& report);
std::string doctor_finding_json(const DoctorFinding& finding);
Expected<HealthReport, json::ReadError> read_health_report(std::string_view text);
Expected<DoctorFinding, json::ReadError> read_doctor_finding(std::string_view text);

}  // namespace vnt::repair_engine
