// The repository doctor's room (src/doctor): health, scans, findings, recipes, repairs,
// maintenance, the report export and the support bundle; and what its commands answer beyond
// the doctor's own records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/git_runtime.h"
#include "vantorel/app-core/room.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/repair-engine/repair-engine.h"

namespace vnt::core {

// A written doctor report: its file's path as text (parts that are not UTF-8 replaced by
// U+FFFD) and the report's first 4000 characters.
struct DoctorExport {
  std::string path;
  std::string preview;
  friend bool operator==(const DoctorExport&, const DoctorExport&) = default;
};

// A written support bundle: its folder as text (parts that are not UTF-8 replaced by
// U+FFFD), the files written into it relative to the folder ("manifest.json" last), and how
// many secret-shaped values were replaced.
struct SupportBundle {
  std::string path;
  std::vector<std::string> files;
  std::uint32_t redactions = 0;
  friend bool operator==(const SupportBundle&, const SupportBundle&) = default;
};

// The methods that only read stored rows check the catalogue (VNT-REPO-DISCOVERY-0001, no Git
// needed); the others resolve. The doctor's errors are returned unchanged.
class Doctor : Room {
 public:
  explicit Doctor(const AppCore& core);

  // The newest stored report however old; for a repository never scanned, a quick scan
  // exactly as doctor_scan makes it (stored, so the next call does not scan). A scan of the
  // repository under way is waited for, and its report answers when it is current.
  Result<repair_engine::HealthReport> health_get(std::string_view repository_id) const;
  // The newest stored report, none when never scanned; never scans, needs no Git.
  Result<std::optional<repair_engine::HealthReport>> health_last(
      std::string_view repository_id) const;
  // Scans the resolved repository (deep checks when asked) and stores the scan, after any
  // other scan of it has ended.
  Result<repair_engine::HealthReport> doctor_scan(std::string_view repository_id, bool deep) const;
  // The stored findings, most severe first; [] when never scanned.
  Result<std::vector<repair_engine::DoctorFinding>> doctor_findings(
      std::string_view repository_id) const;
  // With a repository, the recipe with its preconditions evaluated on fresh evidence; without
  // one, every precondition unevaluated and unsatisfied, no Git needed. An unknown id is
  // VNT-OPERATION-0002 'unknown repair recipe "{id}"' either way.
  Result<repair_engine::RepairRecipeView> repair_recipe(
      const std::optional<std::string>& repository_id, std::string_view recipe_id) const;
  // Runs the recipe for the finding group (no scan before or after; the runner takes the
  // repository's lease) and emits RepositoryChanged only for a run it answers.
  // `worktree_folder`: the folder the user chose for a moved worktree (that repair only).
  Result<repair_engine::RepairRun> repair_run(
      std::string_view repository_id, std::string_view finding_group_id, std::string_view recipe_id,
      const std::optional<std::filesystem::path>& worktree_folder = std::nullopt) const;
  // Newest start first.
  Result<std::vector<repair_engine::RepairRun>> repair_runs_list(
      std::string_view repository_id) const;
  // The tasks fresh quick evidence of the resolved repository calls for.
  Result<std::vector<repair_engine::MaintenanceTask>> maintenance_list(
      std::string_view repository_id) const;
  // Takes the repository's lease right after resolving (busy: VNT-OPERATION-0001, nothing
  // run or captured) and holds it through the doctor's checks, capsule and run; emits
  // RepositoryChanged only after success.
  Result<OperationRecord> maintenance_run(std::string_view repository_id,
                                          std::string_view finding_id) const;
  // Writes the report of the newest scan as "doctor-{kind}-{stamp}.txt" into `folder` when
  // given (an existing absolute folder the person chose; VNT-OPERATION-0002 otherwise), else
  // into ".exports" of the repository's capsule folder, with the catalogued folders and HOME
  // masked when asked.
  Result<DoctorExport> doctor_export(std::string_view repository_id, std::string_view kind,
                                     bool redact_paths,
                                     std::optional<std::string_view> folder = std::nullopt) const;
  // None when `redact` is false (nothing read); otherwise every catalogued folder in
  // catalogue order and HOME when it is set and UTF-8.
  Result<std::optional<KnownPaths>> export_redaction_set(bool redact) const;
  // Writes a support bundle into "exports" of the data folder: the newest stored doctor
  // report of each catalogued repository in catalogue order (one that cannot be read is
  // left out and logged, one that cannot be written is null), the environment report, the
  // three newest entries of "logs" beside app.db (none without that folder), and the
  // manifest with this version and the start-up Git's ("unknown" without one); with the
  // redaction set of `redact_paths` applied to every part. Fails only on a catalogue read,
  // an environment report that cannot be serialized ("cannot serialize environment: …")
  // and the bundle writer's errors; blocks while the environment report's Git runs.
  Result<SupportBundle> support_bundle_generate(bool redact_paths) const;

 private:
  // The repository's scan lock, which the caller holds while it lives.
  std::unique_lock<std::mutex> lock_scans(std::string_view repository_id) const;
  // doctor_scan's work, its caller holding the repository's scan lock.
  Result<repair_engine::HealthReport> scan_locked(std::string_view repository_id, bool deep) const;

  const store::AppStore& store_;
  const std::filesystem::path& app_db_path_;
  const std::optional<SelectedGitRuntime>& selected_git_runtime_;
  orchestrator::OperationOrchestrator* orchestrator_;
  const flight::FlightRecorder& flight_recorder_;
  const repair_engine::RepairStore& repair_store_;
  std::shared_ptr<CoreEventSink> event_sink_;
  // What the scans' reconciliation of the references last saw.
  std::shared_ptr<StatusRefreshMemo> status_refresh_memo_;
  // One scan of a repository at a time. Reports are ordered by the second their scan began,
  // then by when they were stored: a quick scan begun in the same second as a deep one and
  // ended after it stood as the newest report without the deep checks, and reads that found
  // no report each scanned. One lock per repository scanned, kept for the core's life.
  mutable std::mutex scan_locks_mutex_;
  mutable std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> scan_locks_;
};

}  // namespace vnt::core
