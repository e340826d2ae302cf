// The doctor's entry point and its rows in "app.db": scans and their findings, the Safe Mode
// flag of the newest scan, repair history, maintenance tasks and the report export. Holds
// only the database handle; every call takes the shared connection for its statements alone,
// so Git work and detection never run under the database lock. Any thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/repair-engine/doctor_model.h"
#include "vantorel/repair-engine/evidence.h"
#include "vantorel/repair-engine/recipes.h"

namespace vnt::git {
struct GitContext;
}
namespace vnt::flight {
class FlightRecorder;
}
namespace vnt::checkpoint {
class CheckpointStore;
}
namespace vnt::orchestrator {
class OperationOrchestrator;
class RepositoryLease;
}  // namespace vnt::orchestrator

namespace vnt::repair_engine {

// One stored repair run.
// A repair put back afterwards: a restore of the checkpoint the repair took first.
struct RepairUndo {
  std::string checkpoint_id;
  std::string at;
  bool with_conflicts = false;
  friend bool operator==(const RepairUndo&, const RepairUndo&) = default;
};

struct RepairRun {
  std::string id;
  std::string finding_group_id;
  std::string recipe_id;
  std::string recipe_version;
  std::string operation_id;
  RepairOutcome result = RepairOutcome::Failed;
  std::string started_at;
  std::optional<std::string> completed_at;
  std::vector<std::string> remaining_finding_ids;
  // Read from the journal, not stored with the run: the outcome stays what the repair
  // verified, and this says the repository no longer has it.
  std::optional<RepairUndo> undone;
  friend bool operator==(const RepairRun&, const RepairRun&) = default;
};

// One offered maintenance task.
struct MaintenanceTask {
  std::string id;
  std::string title;
  std::string description;
  std::optional<std::uint64_t> estimated_saving_bytes;
  std::optional<std::uint32_t> estimated_duration_sec;
  bool requires_healthy_repo = false;
  bool destructive_potential = false;
  bool requires_checkpoint = false;
  friend bool operator==(const MaintenanceTask&, const MaintenanceTask&) = default;
};

// The tasks the evidence calls for, in their fixed order, each at most once.
std::vector<MaintenanceTask> maintenance_tasks(const evidence::RepositoryEvidence& evidence);

// What the caller of an export prepares.
struct DoctorExportRequest {
  std::filesystem::path folder;  // created with its parents when missing
  std::string repository_label;  // the repository's folder as catalogued
  std::string kind;              // "plain" or "technical", exactly
  std::string git_version;       // "unknown" when the probe failed
  std::optional<KnownPaths> redact_paths;  // only when the user asked for path redaction
};

struct DoctorExport {
  std::filesystem::path path;
  std::string preview;  // the first 4000 characters (Unicode scalar values) of the text
};

class RepairStore {
 public:
  // `collect_options` reach every evidence collection (tests inject a process lister).
  explicit RepairStore(store::AppStore db, evidence::CollectOptions collect_options = {});

  // Collects evidence, detects, stores the report as a new scan and replaces the
  // repository's findings, all writes in one immediate transaction: a failure leaves the
  // previous findings and no new scan row. Flight events and capsules that cannot be read
  // count as none. Errors: VNT-STORE-0001 "cannot persist scan: …", "cannot replace
  // findings: …", "cannot persist finding: …", "cannot commit scan: …", or the lock's own.
  Result<HealthReport> scan(const git::GitContext& ctx, std::string_view repository_id, bool deep,
                            const flight::FlightRecorder& flight,
                            const checkpoint::CheckpointStore& capsules) const;

  // The newest stored report (greatest scanned_at, the later insert among equals); none when
  // never scanned. Errors: "cannot read scan: …", "corrupt scan row: …".
  Result<std::optional<HealthReport>> latest_report(std::string_view repository_id) const;

  // The newest scan's flag, from its own column (a report that no longer parses does not
  // matter); false when never scanned. Error: "cannot read scan safe mode: …", a value that
  // is no integer included. Callers must treat an error as Safe Mode on.
  Result<bool> safe_mode(std::string_view repository_id) const;

  // The stored findings: critical, error, warning, then the rest, each rank by id.
  // Errors: "cannot list findings: …", "bad finding row: …", "corrupt finding row: …".
  Result<std::vector<DoctorFinding>> list_findings(std::string_view repository_id) const;

  // The repository's repair runs, newest started_at first (the later insert among equals),
  // each with the restore that undid it, if any. An unknown result reads as failed, an
  // unreadable id list as empty. Errors: "cannot list repair runs: …", "bad repair row: …",
  // and the journal's.
  Result<std::vector<RepairRun>> repair_history(std::string_view repository_id) const;

  // Runs one recipe for one finding group of the newest report (see runner.h), stores the
  // run and marks the group's stored findings by its outcome. Without a stored report the
  // repair runs in Safe Mode. `worktree_folder` is the new folder the user chose for a moved
  // worktree, for the moved-worktree repair only (VNT-OPERATION-0002 for another recipe).
  // Errors: the runner's, "cannot persist repair run: …", "cannot read finding: …", "cannot
  // update finding: …", or a report read's.
  Result<RepairRun> run_recipe(orchestrator::OperationOrchestrator& orchestrator, const git::GitContext& ctx,
                               std::string_view repository_id, std::string_view finding_group_id,
                               std::string_view recipe_id,
                               const std::optional<std::filesystem::path>& worktree_folder = std::nullopt) const;

  // The recipe as the repair_recipe command shows it, its preconditions evaluated on fresh
  // quick evidence and, where the newest report of `repository_id` has a group this recipe
  // repairs, on that group's evidence, as a run of it would be. Error: VNT-OPERATION-0002
  // "unknown repair recipe \"…\"" before any Git run, or a report read's.
  Result<RepairRecipeView> recipes_for(const git::GitContext& ctx, std::string_view repository_id,
                                       std::string_view recipe_id) const;

  // The tasks fresh quick evidence calls for; never fails.
  std::vector<MaintenanceTask> maintenance_list(const git::GitContext& ctx) const;

  // Runs a runnable task under the lease the caller holds for the repository: refused
  // unless the newest report is healthy and not in Safe Mode, then a standard capsule by
  // the doctor, then one journaled maintenance operation. A lease of another repository is
  // refused before anything is captured.
  Result<OperationRecord> maintenance_run(orchestrator::OperationOrchestrator& orchestrator,
                                          const orchestrator::RepositoryLease& lease,
                                          const git::GitContext& ctx, std::string_view repository_id,
                                          std::string_view finding_id) const;
  // The same, taking the repository's lease for the run: VNT-OPERATION-0001 while another
  // operation holds it, with nothing captured.
  Result<OperationRecord> maintenance_run(orchestrator::OperationOrchestrator& orchestrator,
                                          const git::GitContext& ctx, std::string_view repository_id,
                                          std::string_view finding_id) const;

  // Writes the newest report with the repair history as a text file into the request's
  // folder. Reads only; one `git remote -v` run. Errors: VNT-OPERATION-0002 "no scan yet: run
  // doctor_scan first" or "kind must be \"plain\" or \"technical\"", VNT-STORE-0001 "cannot
  // create export dir: …" or "cannot write export: …" (no partial file is left), or a read's.
  Result<DoctorExport> export_report(std::string_view repository_id, const git::GitContext& ctx,
                                     const DoctorExportRequest& request) const;

  const store::AppStore& db() const { return db_; }

 private:
  store::AppStore db_;
  evidence::CollectOptions collect_options_;
};

}  // namespace vnt::repair_engine
