#include "vantorel/app-core/doctor.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "operations/held_notices.h"
#include "repositories/status_refresh_memo.h"
#include "watching/watch_dispatch.h"

namespace vnt::core {
namespace {

// Shown with every precondition of a recipe read without a repository.
constexpr std::string_view kNotEvaluated = " (not evaluated: no repository context)";

// The name of the export folder inside a repository's capsule folder; capsule pruning never
// takes it for a capsule.
constexpr std::string_view kExportsFolder = ".exports";

// HOME when it is set and UTF-8: the report is UTF-8 text, which other bytes never match.
std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !text::is_valid_utf8(home)) return std::nullopt;
  return std::string(home);
}

// The folder with its links resolved, when that differs and is UTF-8; none when it does not
// resolve (a deleted folder is matched in its stored form only).
std::optional<std::string> resolved_form(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
  if (ec || resolved.native() == folder || !text::is_valid_utf8(resolved.native())) return std::nullopt;
  return resolved.native();
}

// Whether the repository changed after the report was made: the flight recorder's newest event
// (an operation, a restore, a capsule, an outside change) is later than the scan. A timeline
// that cannot be read cannot vouch for the report.
bool outdated_by_timeline(const flight::FlightRecorder& recorder, std::string_view repository_id,
                          const repair_engine::HealthReport& report) {
  auto newest = recorder.list_events(repository_id, 1);
  if (!newest) return true;
  return !newest->empty() && newest->front().timestamp > report.last_scan_at;
}

}  // namespace

// The report follows the repository: one that a later change has outdated (a merge stopped
// since, a capsule taken) is scanned again, quickly, so no mark reads an earlier state.
Result<repair_engine::HealthReport> Doctor::health_get(std::string_view repository_id) const {
  VNT_TRY(auto stored, health_last(repository_id));
  if (stored && !outdated_by_timeline(flight_recorder_, repository_id, *stored))
    return std::move(*stored);
  const std::unique_lock<std::mutex> held = lock_scans(repository_id);
  // A scan that ended while this waited may have stored a report that is current.
  VNT_TRY(auto scanned, health_last(repository_id));
  if (scanned && !outdated_by_timeline(flight_recorder_, repository_id, *scanned))
    return std::move(*scanned);
  return scan_locked(repository_id, false);
}

Result<std::optional<repair_engine::HealthReport>> Doctor::health_last(
    std::string_view repository_id) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  return repair_store_.latest_report(repository_id);
}

Result<repair_engine::HealthReport> Doctor::doctor_scan(std::string_view repository_id,
                                                        bool deep) const {
  const std::unique_lock<std::mutex> held = lock_scans(repository_id);
  return scan_locked(repository_id, deep);
}

std::unique_lock<std::mutex> Doctor::lock_scans(std::string_view repository_id) const {
  std::mutex* lock = nullptr;
  {
    const std::lock_guard<std::mutex> guard(scan_locks_mutex_);
    auto found = scan_locks_.find(repository_id);
    if (found == scan_locks_.end())
      found = scan_locks_.emplace(std::string(repository_id), std::make_unique<std::mutex>()).first;
    lock = found->second.get();
  }
  return std::unique_lock<std::mutex>(*lock);
}

Result<repair_engine::HealthReport> Doctor::scan_locked(std::string_view repository_id,
                                                        bool deep) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // The scan reads the recorder's timeline (the branch deletions it recorded): a reference
  // changed outside a moment ago, which a live watcher only reconciles once its quiet period
  // ends, is recorded (and announced) first, so the scan finds the repository as it is. Only
  // the references are read for it: the scan itself reads the working tree, and nothing of
  // the timeline comes from that. A failure is announced and the scan goes on.
  // It is skipped when none of what it reads has changed since it last ran and the baseline
  // is still the one it left: it would find nothing.
  const std::optional<GitFolders> folders = git_folders(resolved.repository.path_alias);
  const std::optional<std::string> inputs =
      folders ? std::optional<std::string>(reference_inputs(*folders)) : std::nullopt;
  const StatusRefreshMemo::Entry seen = status_refresh_memo_->get(repository_id);
  if (!inputs || inputs != seen.reference_inputs ||
      flight_recorder_.baseline_hash(repository_id) != seen.reference_baseline_hash) {
    auto reconciled =
        flight_recorder_.reconcile_references(resolved.context, std::string(repository_id));
    const bool read = reconciled.has_value();
    announce_reconciliation(*event_sink_, repository_id, std::move(reconciled),
                            "outside changes not reconciled before a doctor scan: ");
    std::optional<std::string> baseline =
        read ? flight_recorder_.baseline_hash(repository_id) : std::nullopt;
    status_refresh_memo_->update(repository_id, [&](StatusRefreshMemo::Entry& entry) {
      entry.reference_inputs = read ? inputs : std::nullopt;
      entry.reference_baseline_hash = std::move(baseline);
    });
  }
  return repair_store_.scan(resolved.context, repository_id, deep, flight_recorder_,
                            orchestrator_->checkpoint_store());
}

Result<std::vector<repair_engine::DoctorFinding>> Doctor::doctor_findings(
    std::string_view repository_id) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  return repair_store_.list_findings(repository_id);
}

Result<repair_engine::RepairRecipeView> Doctor::repair_recipe(
    const std::optional<std::string>& repository_id, std::string_view recipe_id) const {
  if (repository_id) {
    VNT_TRY(ResolvedRepository resolved, resolve_repository(*repository_id));
    return repair_store_.recipes_for(resolved.context, *repository_id, recipe_id);
  }
  const std::optional<repair_engine::RepairRecipe> recipe = repair_engine::recipe_by_id(recipe_id);
  if (!recipe) return repair_engine::unknown_recipe_error(recipe_id);
  std::vector<Precondition> unevaluated;
  unevaluated.reserve(recipe->preconditions.size());
  for (const std::string& description : recipe->preconditions)
    unevaluated.push_back(Precondition{description + std::string(kNotEvaluated), false});
  return repair_engine::recipe_view(*recipe, std::move(unevaluated));
}

Result<repair_engine::RepairRun> Doctor::repair_run(
    std::string_view repository_id, std::string_view finding_group_id, std::string_view recipe_id,
    const std::optional<std::filesystem::path>& worktree_folder) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // The page hears of the run once, from here, and only of a run that is answered; its
  // steps are the program's own work, never outside work the watcher reports.
  const HeldRepositoryNotices held{std::string(repository_id)};
  const flight::OwnWorkScope own_work(&flight_recorder_, resolved.context, std::string(repository_id),
                              "a repair");
  VNT_TRY(repair_engine::RepairRun run,
          repair_store_.run_recipe(*orchestrator_, resolved.context, repository_id,
                                   finding_group_id, recipe_id, worktree_folder));
  emit_repository_changed(repository_id, run.operation_id);
  return run;
}

Result<std::vector<repair_engine::RepairRun>> Doctor::repair_runs_list(
    std::string_view repository_id) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  return repair_store_.repair_history(repository_id);
}

Result<std::vector<repair_engine::MaintenanceTask>> Doctor::maintenance_list(
    std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return repair_store_.maintenance_list(resolved.context);
}

Result<OperationRecord> Doctor::maintenance_run(std::string_view repository_id,
                                                std::string_view finding_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // Held from here to the end, so no other operation slips in between the doctor's checks,
  // its capsule and the run.
  VNT_TRY(orchestrator::RepositoryLease lease,
          orchestrator_->acquire_repository_lease(repository_id));
  const HeldRepositoryNotices held{std::string(repository_id)};
  const flight::OwnWorkScope own_work(&flight_recorder_, resolved.context, std::string(repository_id),
                              "a maintenance task");
  VNT_TRY(OperationRecord record, repair_store_.maintenance_run(*orchestrator_, lease,
                                                                resolved.context, repository_id,
                                                                finding_id));
  emit_repository_changed(repository_id, record.id);
  return record;
}

Result<DoctorExport> Doctor::doctor_export(std::string_view repository_id, std::string_view kind,
                                           bool redact_paths,
                                           std::optional<std::string_view> folder) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  if (folder) {
    const std::filesystem::path chosen{std::string(*folder)};
    std::error_code ec;
    if (!chosen.is_absolute() || !std::filesystem::is_directory(chosen, ec))
      return invalid_request_error("the export folder must be an existing folder given by its absolute path");
  }
  // The report exported is the one the screens show: scanned again when a change outdated it.
  VNT_TRY(auto stored, health_last(repository_id));
  if (stored && outdated_by_timeline(flight_recorder_, repository_id, *stored))
    VNT_TRY_VOID(doctor_scan(repository_id, false));
  VNT_TRY(std::optional<KnownPaths> redaction, export_redaction_set(redact_paths));
  repair_engine::DoctorExportRequest request;
  request.folder = folder ? std::filesystem::path(std::string(*folder))
                          : orchestrator_->checkpoint_store().capsule_dir(repository_id, kExportsFolder);
  request.repository_label = resolved.repository.path_alias;
  request.kind = std::string(kind);
  // The version only labels the report; a probe that fails does not stop the export.
  auto version = git::detect_git_version(resolved.context.git_executable);
  request.git_version = version ? std::move(*version) : "unknown";
  request.redact_paths = std::move(redaction);
  VNT_TRY(repair_engine::DoctorExport written,
          repair_store_.export_report(repository_id, resolved.context, request));
  return DoctorExport{text::lossy_utf8(written.path.native()), std::move(written.preview)};
}

Result<std::optional<KnownPaths>> Doctor::export_redaction_set(bool redact) const {
  if (!redact) return std::optional<KnownPaths>();
  VNT_TRY(std::vector<Repository> catalogued, discovery::catalogue::list_repositories(store_));
  KnownPaths known;
  known.paths.reserve(catalogued.size());
  for (Repository& entry : catalogued) {
    // Git names a repository's folders in their resolved form, which a link in the stored
    // path hides from an exact match.
    if (std::optional<std::string> resolved = resolved_form(entry.path_alias))
      known.paths.push_back(std::move(*resolved));
    known.paths.push_back(std::move(entry.path_alias));
  }
  known.home = home_folder();
  if (known.home) known.resolved_home = resolved_form(*known.home);
  return std::optional<KnownPaths>(std::move(known));
}

}  // namespace vnt::core
