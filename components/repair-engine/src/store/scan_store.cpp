// The scan and the reads of its rows.
#include <algorithm>
#include <chrono>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/repair-engine/detectors.h"
#include "vantorel/repair-engine/repair_store.h"

namespace vnt::repair_engine {
namespace {

constexpr std::uint32_t kFlightEventLimit = 200;

std::vector<std::pair<std::string, std::string>> recorded_branch_deletions(
    const std::vector<flight::FlightEvent>& events) {
  std::vector<std::pair<std::string, std::string>> deletions;
  for (const flight::FlightEvent& event : events) {
    if (event.type != flight::FlightEventType::RefChange) continue;
    if (event.title.find("deleted") == std::string::npos) continue;
    for (const RefMovement& movement : event.ref_movements) {
      if (!movement.before) continue;
      deletions.emplace_back(movement.ref, *movement.before);
      break;
    }
  }
  return deletions;
}

std::uint32_t critical_findings(const std::vector<FindingGroup>& groups) {
  std::uint32_t count = 0;
  for (const FindingGroup& g : groups)
    if (g.severity == Severity::Critical) count += static_cast<std::uint32_t>(g.findings.size());
  return count;
}

std::vector<RecoverySourceInfo> merged_sources(const std::vector<FindingGroup>& groups) {
  std::vector<RecoverySourceInfo> merged;
  for (const FindingGroup& g : groups)
    for (const DoctorFinding& f : g.findings)
      for (const RecoverySourceInfo& source : f.recovery_sources) {
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const RecoverySourceInfo& m) { return m.source == source.source; });
        if (same == merged.end())
          merged.push_back(source);
        else
          same->available = same->available || source.available;
      }
  return merged;
}

CapsuleStatusInfo capsule_status(const std::vector<checkpoint::CapsuleRecord>& capsules) {
  CapsuleStatusInfo status;
  if (!capsules.empty()) status.last_capsule_at = capsules.front().created_at;
  status.count = static_cast<std::uint32_t>(capsules.size());
  for (const checkpoint::CapsuleRecord& c : capsules) status.total_size_bytes += c.size_bytes;
  return status;
}

// The scan row, the removal of the old findings and the new ones: all or nothing.
Result<void> persist(const store::AppStore& db, const std::string& scan_id, const HealthReport& report) {
  const std::string report_json = health_report_json(report);
  VNT_TRY(auto guard, store::lock_app_db(db));
  const auto locked_at = std::chrono::steady_clock::now();
  store::Connection& c = guard.connection();
  VNT_TRY(auto tx, store::with_step(c.begin(store::TransactionKind::immediate), "cannot persist scan"));
  VNT_TRY_VOID(store::with_step(
      c.execute("INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, "
                "safe_mode, report_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                scan_id, report.repository_id, report.last_scan_at, health_status_text(report.status),
                confidence_text(report.confidence), report.safe_mode ? 1 : 0, report_json),
      "cannot persist scan"));
  VNT_TRY_VOID(store::with_step(
      c.execute("DELETE FROM doctor_findings WHERE repository_id = ?1", report.repository_id),
      "cannot replace findings"));
  VNT_TRY(auto insert, store::with_step(
                           c.prepare("INSERT INTO doctor_findings (id, repository_id, scan_id, group_id, "
                                     "category, severity, confidence, status, json) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
                           "cannot persist finding"));
  for (const FindingGroup& g : report.groups)
    for (const DoctorFinding& f : g.findings) {
      insert.reset();
      VNT_TRY_VOID(store::with_step(
          insert.bind_all(f.id, f.repository_id, f.scan_id, g.id, finding_category_text(f.category),
                          severity_text(f.severity), confidence_text(f.confidence),
                          finding_status_text(f.status), doctor_finding_json(f)),
          "cannot persist finding"));
      VNT_TRY_VOID(store::with_step(insert.run(), "cannot persist finding"));
    }
  VNT_TRY_VOID(store::with_step(tx.commit(), "cannot commit scan"));
  // How long other commands waited on app.db for this scan.
  const auto held = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - locked_at);
  log::debug("repair_engine", "scan stored",
             {log::Field("repository_id", report.repository_id), log::Field("lock_us", held.count())});
  return Ok{};
}

// The newest scan's row with one column (a fixed name of this file), stepped onto it; none
// when the repository was never scanned. Among equal times the later insert is newest.
Result<std::optional<store::Statement>> newest_scan_column(store::Connection& c, std::string_view column,
                                                           std::string_view repository_id, std::string_view step) {
  VNT_TRY(auto statement, store::with_step(c.prepare("SELECT " + std::string(column) +
                                                     " FROM doctor_scans WHERE repository_id = ?1 "
                                                     "ORDER BY scanned_at DESC, rowid DESC LIMIT 1"),
                                           step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(repository_id), step));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  if (!has_row) return std::optional<store::Statement>();
  return std::optional<store::Statement>(std::move(statement));
}

}  // namespace

RepairStore::RepairStore(store::AppStore db, evidence::CollectOptions collect_options)
    : db_(std::move(db)), collect_options_(std::move(collect_options)) {}

Result<HealthReport> RepairStore::scan(const git::GitContext& ctx, std::string_view repository_id,
                                       bool deep, const flight::FlightRecorder& flight,
                                       const checkpoint::CheckpointStore& capsules) const {
  // Taken before the evidence: a change recorded while the scan reads the repository is later
  // than the report, so the report does not vouch for it.
  const std::string started = now_utc_text();
  const evidence::RepositoryEvidence evidence = evidence::collect(ctx, deep, collect_options_);
  // A repository Git would not read is no healthy one: the scan answers why, stores nothing.
  if (evidence.refused) return *evidence.refused;
  const std::string scan_id = "scn-" + crypto::uuid_v4();

  auto events = flight.list_events(repository_id, kFlightEventLimit);
  auto listed = capsules.list_capsules(repository_id);
  const std::vector<checkpoint::CapsuleRecord> capsule_list =
      listed ? std::move(listed).value() : std::vector<checkpoint::CapsuleRecord>{};

  detectors::DetectionContext detection;
  if (events) detection.deleted_branches = recorded_branch_deletions(*events);
  detection.repository_id = std::string(repository_id);
  detection.scan_id = scan_id;
  detection.evidence = &evidence;
  detection.capsule_count = static_cast<std::uint32_t>(capsule_list.size());
  detection.linked_worktrees =
      evidence.worktrees.empty() ? 0 : static_cast<std::uint32_t>(evidence.worktrees.size() - 1);
  detection.has_remotes = !evidence.remotes.empty();
  detectors::HealthVerdict verdict = detectors::detect(detection);

  HealthReport report;
  report.repository_id = std::string(repository_id);
  report.status = verdict.status;
  report.confidence = verdict.confidence;
  report.last_scan_at = started;
  report.safe_mode = verdict.safe_mode;
  report.safe_mode_reason = std::move(verdict.safe_mode_reason);
  report.critical_findings = critical_findings(verdict.groups);
  report.recovery_sources = merged_sources(verdict.groups);
  report.groups = std::move(verdict.groups);
  report.at_risk_work = std::move(verdict.at_risk_work);
  report.recommended_action = std::move(verdict.recommended_action);
  report.capsule_status = capsule_status(capsule_list);

  VNT_TRY_VOID(persist(db_, scan_id, report));
  return report;
}

Result<std::optional<HealthReport>> RepairStore::latest_report(std::string_view repository_id) const {
  std::string text;
  {
    VNT_TRY(auto guard, store::lock_app_db(db_));
    constexpr std::string_view step = "cannot read scan";
    VNT_TRY(auto row, newest_scan_column(guard.connection(), "report_json", repository_id, step));
    if (!row) return std::optional<HealthReport>();
    VNT_TRY(text, store::with_step(row->column_text(0), step));
  }
  auto report = read_health_report(text);
  if (!report) return store_error("corrupt scan row: " + report.error().message);
  return std::optional<HealthReport>(std::move(report).value());
}

Result<bool> RepairStore::safe_mode(std::string_view repository_id) const {
  VNT_TRY(auto guard, store::lock_app_db(db_));
  constexpr std::string_view step = "cannot read scan safe mode";
  VNT_TRY(auto row, newest_scan_column(guard.connection(), "safe_mode", repository_id, step));
  if (!row) return false;
  VNT_TRY(std::int64_t flag, store::with_step(row->column_int64(0), step));
  return flag != 0;
}

Result<std::vector<DoctorFinding>> RepairStore::list_findings(std::string_view repository_id) const {
  VNT_TRY(auto guard, store::lock_app_db(db_));
  VNT_TRY(auto statement,
          store::with_step(guard->prepare("SELECT json FROM doctor_findings WHERE repository_id = ?1 "
                                          "ORDER BY CASE severity WHEN 'critical' THEN 0 WHEN 'error' THEN 1 "
                                          "WHEN 'warning' THEN 2 ELSE 3 END, id ASC"),
                           "cannot list findings"));
  VNT_TRY_VOID(store::with_step(statement.bind_all(repository_id), "cannot list findings"));
  std::vector<DoctorFinding> findings;
  while (true) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), "bad finding row"));
    if (!has_row) break;
    VNT_TRY(std::string text, store::with_step(statement.column_text(0), "bad finding row"));
    auto finding = read_doctor_finding(text);
    if (!finding) return store_error("corrupt finding row: " + finding.error().message);
    findings.push_back(std::move(finding).value());
  }
  return findings;
}

}  // namespace vnt::repair_engine
