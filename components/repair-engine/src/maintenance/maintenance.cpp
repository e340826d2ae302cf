// The maintenance tasks the evidence calls for, and their runs.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/repair-engine/repair_store.h"

namespace vnt::repair_engine {
namespace {

namespace fs = std::filesystem;

// Whether `git worktree prune` removes the registration: it is not locked and the folder its
// "gitdir" names (absolute, or relative to the registration) is gone, or it names none.
bool prunable_registration(const fs::path& registration) {
  struct stat info {};
  // Any entry called "locked" counts, whatever it holds. lstat does not follow links, so even a
  // dangling link keeps the registration out of the prune.
  if (::lstat((registration / "locked").c_str(), &info) == 0) return false;
  std::ifstream in(registration / "gitdir", std::ios::binary);
  std::string named;
  // A "gitdir" that is missing, cannot be opened or is empty names no worktree. Answering true
  // here costs no more than one extra copy in the quarantine.
  if (!in || !std::getline(in, named)) return true;
  while (!named.empty() && (named.back() == '\r' || named.back() == ' ')) named.pop_back();
  // The loop above strips trailing spaces and carriage returns, so a line made up of nothing else
  // ends here as well.
  if (named.empty()) return true;
  // With the registration at /r/.git/worktrees/a, the line "../../../wt/.git" leads to /r/wt/.git,
  // while an absolute path is taken as it stands.
  const fs::path target = fs::path(named).is_absolute() ? fs::path(named) : registration / named;
  // Only ENOENT means gone. Another failure, such as a folder that may not be searched, leaves the
  // registration counted as in use. errno must be read right after the failing lstat, before
  // another call can change it.
  return ::lstat(target.c_str(), &info) != 0 && errno == ENOENT;
}

// The registrations a worktree prune is about to remove, copied (links as links) into the
// capsule's quarantine under their place in the common Git folder (opened from a linked
// worktree, its own Git folder holds none): the restore of the capsule moves them back where
// none stands, so the prune is undone like any other run. A copy that fails is the run's
// error, before anything is pruned.
Result<void> keep_prunable_registrations(const git::GitContext& ctx, const fs::path& quarantine) {
  VNT_TRY(const fs::path common_dir, orchestrator::restore::common_git_dir(ctx));
  const fs::path registrations = common_dir / "worktrees";
  std::error_code ec;
  // A repository that never had a linked worktree has no such folder; there is nothing to keep,
  // and that is a success.
  if (!fs::is_directory(fs::symlink_status(registrations, ec))) return Ok{};
  // The error_code forms keep the filesystem from throwing. A failed step also ends the loop, so
  // leaving it does not by itself mean that every registration was seen.
  for (fs::directory_iterator it(registrations, ec), end; !ec && it != end; it.increment(ec)) {
    // Stray files beside the registration folders are passed over, and so are registrations still
    // in use: a prune does not take them, so they need no copy.
    if (!fs::is_directory(it->symlink_status(ec)) || !prunable_registration(it->path())) continue;
    const fs::path kept = quarantine / "worktrees" / it->path().filename();
    // The copy has its own error code, apart from the listing's, so that the message can say
    // whether one registration or the whole listing failed.
    std::error_code copied;
    fs::create_directories(kept, copied);
    // The test is on the error code because create_directories also returns false when the folder
    // already exists. No overwrite option is given, so a file already at the destination makes the
    // copy fail instead of being replaced.
    if (!copied) fs::copy(it->path(), kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copied);
    if (copied)
      return git_operation_error("maintenance", "The worktree registration " + it->path().filename().string() +
                                                    " could not be kept in the capsule, so nothing was pruned: " +
                                                    copied.message());
  }
  // This tells a complete pass from one cut short. Without it, registrations behind the failing
  // entry would be pruned with no copy kept.
  if (ec)
    return git_operation_error("maintenance",
                               "The worktree registrations could not be listed, so nothing was pruned: " + ec.message());
  return Ok{};
}

// Fills in what the tasks have in common. A duration of nullopt means no estimate, and a caller
// that knows a possible saving sets it on the returned task.
MaintenanceTask task(std::string id, std::string title, std::string description,
                     std::optional<std::uint32_t> duration, bool healthy, bool checkpoint) {
  MaintenanceTask t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.description = std::move(description);
  t.estimated_duration_sec = duration;
  t.requires_healthy_repo = healthy;
  t.destructive_potential = false;
  t.requires_checkpoint = checkpoint;
  return t;
}

// The task name a runnable id stands for; none for manual guidance and unknown ids.
std::optional<std::string_view> runnable_task(std::string_view finding_id) {
  // These ids must stay equal to the ones maintenance_tasks gives out. "maint-loose-objects" and
  // "maint-untracked-cache" are listed there but not here, so asking to run them is refused.
  if (finding_id == "maint-pack-refs") return "pack-refs";
  if (finding_id == "maint-worktree-prune") return "worktree-prune";
  if (finding_id == "maint-commit-graph") return "commit-graph";
  return std::nullopt;
}

// Whether every open finding of the report concerns worktree registrations: the state that
// worktree pruning exists to clear, which must not itself keep the task from running.
bool only_worktree_findings(const HealthReport& report) {
  // Stays false when no finding is open, so an unhealthy report without open findings does not
  // count as one about worktrees only.
  bool any = false;
  for (const FindingGroup& group : report.groups)
    for (const DoctorFinding& finding : group.findings) {
      if (finding.status != FindingStatus::Open) continue;
      // Performance findings are tolerated next to worktree ones; a single open finding of another
      // category settles the answer as false.
      if (finding.category != FindingCategory::Worktrees &&
          finding.category != FindingCategory::PerformanceMaintenance)
        return false;
      any = true;
    }
  return any;
}

// The refusals, in their order; the task name when none applies.
Result<std::string> checked_task(const RepairStore& store, std::string_view repository_id,
                                 std::string_view finding_id) {
  // The id is judged first, so an unknown one is refused without reading the store.
  const auto name = runnable_task(finding_id);
  if (!name)
    return invalid_request_error("\"" + std::string(finding_id) +
                                 "\" has no runnable maintenance task (manual guidance only)");
  VNT_TRY(auto report, store.latest_report(repository_id));
  // Safe Mode is refused before health is looked at, so the exception for worktree pruning below
  // cannot get round it.
  if (report && report->safe_mode)
    return git_operation_error("maintenance",
                               "This repository is open in Safe Mode, so maintenance tasks are not run: repair "
                               "the index or HEAD damage first, then rescan.");
  // Pruning alone may run on an unhealthy report: its own finding can be what makes the report
  // unhealthy, and the task could then never clear it.
  const bool prune_on_its_finding = *name == "worktree-prune" && report && only_worktree_findings(*report);
  // A repository without a stored report is refused like an unhealthy one, so a scan has to come
  // before the first maintenance run.
  if (!report || (report->status != HealthStatus::Healthy && !prune_on_its_finding))
    return git_operation_error("maintenance",
                               "Maintenance requires a healthy repository (MAINT-003): resolve integrity "
                               "findings first, then rescan.");
  return std::string(*name);
}

}  // namespace

// Works from the evidence alone and runs nothing. An id added here can be run only if
// runnable_task knows it too.
std::vector<MaintenanceTask> maintenance_tasks(const evidence::RepositoryEvidence& e) {
  std::vector<MaintenanceTask> tasks;
  if (!e.commit_graph)
    tasks.push_back(task("maint-commit-graph", "Build the commit-graph",
                         "The commit-graph derived cache accelerates every history walk (log, graph, blame). "
                         "Native rebuild: `git maintenance run --task=commit-graph`. No object data is touched.",
                         5, true, true));
  // A capped count is only a lower bound, so it qualifies whatever its number. Otherwise 1500
  // loose objects give no task and 1501 give both tasks below.
  if (e.loose_object_count > 1500 || e.loose_count_capped) {
    tasks.push_back(task("maint-pack-refs", "Pack refs for faster ref scans",
                         "Many loose refs slow down ref iteration. `git maintenance run --task=pack-refs` packs "
                         "them without changing any value.",
                         3, true, true));
    MaintenanceTask loose = task(
        "maint-loose-objects", "~" + std::to_string(e.loose_object_count) + " loose objects",
        "Loose objects accumulate and slow object lookups. Full repacking (gc) is intentionally NOT offered "
        "in v1: a reachability-safe incremental repack lands in P11. No action available now.",
        std::nullopt, true, false);
    // The shift by two takes a quarter of the pack size, rounded down: 4,003 bytes give 1,000.
    loose.estimated_saving_bytes = e.pack_bytes >> 2;
    tasks.push_back(std::move(loose));
  }
  if (std::any_of(e.worktrees.begin(), e.worktrees.end(), [](const auto& wt) { return wt.prunable; }))
    tasks.push_back(task("maint-worktree-prune", "Prune stale worktree registrations",
                         "Some registered worktrees no longer exist on disk. `git worktree prune` cleans the "
                         "registration metadata only: no repo content.",
                         2, true, true));
  // Only an explicit false offers this task.
  if (e.untracked_cache == false)
    tasks.push_back(task("maint-untracked-cache", "Enable the untracked cache",
                         "core.untrackedCache is off, so status rescans the full worktree every time. Enable "
                         "with `git config core.untrackedCache true` (a config change: offered as a manual "
                         "step, not run automatically).",
                         1, false, false));
  return tasks;
}

// Collects fresh evidence on each call and does not consult the stored report, so a task listed
// here may still be refused by checked_task when it is run.
std::vector<MaintenanceTask> RepairStore::maintenance_list(const git::GitContext& ctx) const {
  return maintenance_tasks(evidence::collect(ctx, false, collect_options_));
}

// For a caller that already holds the lease. The order matters: refusals, then the capsule, then
// the quarantine copies, and only then the task, so that a failure in an earlier step leaves the
// repository's refs and registrations as they were.
Result<OperationRecord> RepairStore::maintenance_run(orchestrator::OperationOrchestrator& orchestrator,
                                                     const orchestrator::RepositoryLease& lease,
                                                     const git::GitContext& ctx,
                                                     std::string_view repository_id,
                                                     std::string_view finding_id) const {
  VNT_TRY(std::string name, checked_task(*this, repository_id, finding_id));
  // Checked before the capture, so a lease for another repository leaves no capsule behind.
  if (lease.repository_id() != repository_id)
    return invalid_request_error("repository lease does not match the operation repository");
  VNT_TRY(checkpoint::CapsuleRecord capsule,
          orchestrator.checkpoint_store().capture(ctx, repository_id, checkpoint::CapsuleType::Standard,
                                                  "pre-maintenance " + name, checkpoint::CapsuleCreator::Doctor,
                                                  std::nullopt, orchestrator.checkpoint_retention_days()));
  // Needs the capsule's id for its folder, and must be done before the task runs, since the prune
  // deletes the originals.
  if (name == "worktree-prune")
    VNT_TRY_VOID(keep_prunable_registrations(
        ctx, orchestrator.checkpoint_store().capsule_dir(std::string(repository_id), capsule.id) / "quarantine"));
  // "task" carries the name from runnable_task, not the finding's id: "maint-pack-refs" arrives as
  // "pack-refs". "checkpointId" ties the operation to the capsule captured above.
  const orchestrator::ParameterMap parameters = {
      {"checkpointId", capsule.id}, {"intent", "maintenance task " + name}, {"task", name}};
  return orchestrator.plan_and_execute_under_lease(lease, ctx, repository_id, OperationType::Maintenance,
                                                   "Maintenance: " + name, parameters);
}

Result<OperationRecord> RepairStore::maintenance_run(orchestrator::OperationOrchestrator& orchestrator,
                                                     const git::GitContext& ctx,
                                                     std::string_view repository_id,
                                                     std::string_view finding_id) const {
  // A first check without the lease, so that a refusal does not have to wait for one. Its name is
  // dropped because the overload called below checks again, by which time a newer report may have
  // been stored.
  VNT_TRY_VOID(checked_task(*this, repository_id, finding_id));
  // The lease is a local that lives until the call below has returned, so it covers the capture
  // and the run.
  VNT_TRY(orchestrator::RepositoryLease lease, orchestrator.acquire_repository_lease(repository_id));
  return maintenance_run(orchestrator, lease, ctx, repository_id, finding_id);
}

}  // namespace vnt::repair_engine
