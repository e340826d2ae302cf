// The one JSON form of the doctor's records: keys in declared order, empty optional members
// left out, enumerations as their lower-case hyphenated texts. Kept out of the facade so that
// only writers and readers of JSON pay for the templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/repair-engine/doctor_model.h"

// The position of a text is the value of its enumerator, so a new enumerator needs its text at the
// same place. Changing a text changes the JSON that is written and what can be read back.
template <>
struct vnt::json::Enum<vnt::repair_engine::Severity> {
  static constexpr std::string_view texts[] = {"info", "warning", "error", "critical"};
};
template <>
struct vnt::json::Enum<vnt::repair_engine::HealthStatus> {
  static constexpr std::string_view texts[] = {"healthy", "attention", "damaged",
                                               "recovery-required", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::repair_engine::RecoverySource> {
  // The spaces only align the columns; position runs along the rows, from "local-data" at 0 to
  // "unrecoverable" at 5.
  static constexpr std::string_view texts[] = {"local-data",      "remote",
                                               "sibling-clone",   "capsule",
                                               "advanced-manual", "unrecoverable"};
};
template <>
struct vnt::json::Enum<vnt::repair_engine::FindingCategory> {
  // Read row by row: "index" is at position 3 and "operations" at 4.
  static constexpr std::string_view texts[] = {
      "repository-layout", "head-refs",  "objects-packs",          "index",
      "operations",        "worktrees",  "remotes-transport",      "submodules",
      "lfs",               "filesystem-environment", "configuration-identity",
      "performance-maintenance"};
  // Ties the table to the enumeration: with twelve texts the last enumerator must have the value
  // 11. A category added before it without a text stops the build. Only the number is compared, so
  // the order must be kept in step by hand, and PerformanceMaintenance must stay last.
  static_assert(std::size(texts) ==
                static_cast<std::size_t>(vnt::repair_engine::FindingCategory::PerformanceMaintenance) + 1);
};
template <>
struct vnt::json::Enum<vnt::repair_engine::FindingStatus> {
  static constexpr std::string_view texts[] = {"open", "repairing", "resolved", "dismissed",
                                               "escalated"};
};
template <>
struct vnt::json::Enum<vnt::repair_engine::RepairOutcome> {
  static constexpr std::string_view texts[] = {"verified-healthy", "partial", "failed",
                                               "rolled-back", "in-progress"};
};

// Each entry of fields ties a JSON key to a member pointer, and the order of the tuple is the
// order of the keys. A key may differ from its member, as "rawAvailable" does from raw_available,
// so renaming the member leaves the JSON unchanged.
template <>
struct vnt::json::Record<vnt::repair_engine::EvidenceItem> {
  using T = vnt::repair_engine::EvidenceItem;
  static constexpr std::string_view name = "EvidenceItem";
  static constexpr auto fields =
      std::tuple{json::required("id", &T::id), json::required("label", &T::label),
                 json::required("value", &T::value),
                 json::required("rawAvailable", &T::raw_available)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::RecoverySourceInfo> {
  using T = vnt::repair_engine::RecoverySourceInfo;
  static constexpr std::string_view name = "RecoverySourceInfo";
  // source and available are written for each entry, also when available is false; only an empty
  // note drops its key.
  static constexpr auto fields =
      std::tuple{json::required("source", &T::source), json::required("available", &T::available),
                 json::optional("note", &T::note)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::DoctorFinding> {
  using T = vnt::repair_engine::DoctorFinding;
  static constexpr std::string_view name = "DoctorFinding";
  // The evidence and recovery sources are records themselves. Their specialisations stand above
  // because C++ requires an explicit specialisation to be declared before the first use that would
  // instantiate the template.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("repositoryId", &T::repository_id),
      json::required("scanId", &T::scan_id),
      json::required("category", &T::category),
      json::required("severity", &T::severity),
      json::required("confidence", &T::confidence),
      json::required("title", &T::title),
      json::required("summary", &T::summary),
      json::required("evidence", &T::evidence),
      json::required("likelyRootCause", &T::likely_root_cause),
      json::required("impact", &T::impact),
      json::required("atRiskData", &T::at_risk_data),
      json::required("recoverySources", &T::recovery_sources),
      json::required("supportedRepairRecipeIds", &T::supported_repair_recipe_ids),
      json::required("manualAlternatives", &T::manual_alternatives),
      json::optional("falsePositiveNotes", &T::false_positive_notes),
      json::required("status", &T::status)};
};

// Holds its findings in full and not by id, so a group can be read without a separate list.
template <>
struct vnt::json::Record<vnt::repair_engine::FindingGroup> {
  using T = vnt::repair_engine::FindingGroup;
  static constexpr std::string_view name = "FindingGroup";
  // Without a recommended recipe the key is missing, so a reader must not expect it in each group.
  static constexpr auto fields =
      std::tuple{json::required("id", &T::id), json::required("rootCause", &T::root_cause),
                 json::required("severity", &T::severity),
                 json::required("findings", &T::findings),
                 json::optional("recommendedRecipeId", &T::recommended_recipe_id)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::RecommendedAction> {
  using T = vnt::repair_engine::RecommendedAction;
  static constexpr std::string_view name = "RecommendedAction";
  // The label and description stand on their own: an action without a recipe simply has no
  // "recipeId".
  static constexpr auto fields =
      std::tuple{json::required("label", &T::label),
                 json::required("description", &T::description),
                 json::optional("recipeId", &T::recipe_id)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::CapsuleStatusInfo> {
  using T = vnt::repair_engine::CapsuleStatusInfo;
  static constexpr std::string_view name = "CapsuleStatusInfo";
  // With no capsule time the first key is left out, while the count and size are still written, as
  // 0 if that is their value.
  static constexpr auto fields =
      std::tuple{json::optional("lastCapsuleAt", &T::last_capsule_at),
                 json::required("count", &T::count),
                 json::required("totalSizeBytes", &T::total_size_bytes)};
};

// The outermost record, which nests groups, their findings, the recommended action and the capsule
// status. It therefore comes last, after the specialisations it relies on.
template <>
struct vnt::json::Record<vnt::repair_engine::HealthReport> {
  using T = vnt::repair_engine::HealthReport;
  static constexpr std::string_view name = "HealthReport";
  // The verdict sets a Safe Mode reason exactly when Safe Mode is on, so a report filled from it
  // has "safeModeReason" only beside a true "safeMode". Required lists keep their key when they
  // are empty.
  static constexpr auto fields = std::tuple{
      json::required("repositoryId", &T::repository_id),
      json::required("status", &T::status),
      json::required("confidence", &T::confidence),
      json::required("lastScanAt", &T::last_scan_at),
      json::required("safeMode", &T::safe_mode),
      json::optional("safeModeReason", &T::safe_mode_reason),
      json::required("criticalFindings", &T::critical_findings),
      json::required("groups", &T::groups),
      json::required("atRiskWork", &T::at_risk_work),
      json::required("recoverySources", &T::recovery_sources),
      json::optional("recommendedAction", &T::recommended_action),
      json::required("capsuleStatus", &T::capsule_status)};
};
