// Putting a failed operation back to its safety checkpoint: refs, the upstream settings it
// journaled as unset, the stash reflog, HEAD, the index, the tracked files as the capture saw
// them on disk, and the untracked files that are missing. Refs the operation created stay,
// untracked files that exist now are never replaced, tracked files the operation brought in
// go only while they are as it wrote them, and the checkpoint stays for a later manual
// restore.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "exec/restoration.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/restore.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator::exec {
namespace {

namespace fs = std::filesystem;

std::string working_tree_left_text(std::string_view checkpoint_id) {
  return "Working-tree changes could not be put back; they remain in unstaged.patch of "
         "checkpoint " +
         std::string(checkpoint_id);
}

std::string write_failure_text(int error, const fs::path& file) {
  std::string text = files::error_text(error);
  if (error == EEXIST) text += " (\"" + file.string() + ".lock\" is in place)";
  return text;
}

// Archived untracked files whose paths are free again (a clean or discard removed them); a
// file that is there now, whatever it holds, is never replaced.
Result<void> restore_missing_untracked(const git::GitContext& ctx,
                                       const std::vector<tar::Entry>& entries) {
  for (const tar::Entry& entry : entries) {
    VNT_TRY(std::string relative, restoration::confined_archive_path(ctx.working_dir, entry.path));
    if (restoration::compare_untracked(ctx.working_dir / relative, entry) !=
        restoration::UntrackedOnDisk::Missing)
      continue;
    auto written = restoration::write_new_worktree_file(ctx.working_dir, relative, entry);
    if (!written && written.error() != EEXIST)
      return git_operation_error("rollback", "cannot restore untracked file \"" + relative +
                                                 "\": " + files::error_text(written.error()));
  }
  return Ok{};
}

struct RollbackReport {
  bool staged_restored = true;
  bool working_tree_restored = true;
  // Upstream settings the operation unset that could not be set again.
  std::vector<std::string> upstreams_left;
  // Passed results: files brought in by the operation that were kept because they changed,
  // upstreams set again by someone else since.
  std::vector<std::string> notes;
};

Result<std::vector<tar::Entry>> archived_entries(const checkpoint::CheckpointStore& store,
                                                 std::string_view repository_id,
                                                 std::string_view checkpoint_id) {
  VNT_TRY(auto archive, store.read_capsule_file(repository_id, checkpoint_id, "untracked-files.tar"));
  if (!archive) return std::vector<tar::Entry>{};
  return tar::read_ustar(*archive);
}

Result<RollbackReport> run_rollback(const checkpoint::CheckpointStore& store,
                                    const git::GitContext& ctx, std::string_view repository_id,
                                    std::string_view checkpoint_id,
                                    const std::vector<restore::UnsetUpstream>& unset_upstreams) {
  // Refs the capsule holds but that cannot be read would be reported as rolled back.
  VNT_TRY(auto captured, store.read_captured_refs(repository_id, checkpoint_id));
  const std::string reason = "vantorel: roll back from " + std::string(checkpoint_id);
  for (const auto& [name, value] : restoration::first_occurrences(std::move(captured))) {
    VNT_TRY_VOID(restoration::restore_captured_ref(ctx, name, value, reason));
  }
  RollbackReport report;
  // No capsule keeps a branch's upstream: what the operation unset before it failed comes
  // back from its journaled inputs, once the branches are back.
  restore::UpstreamsPutBack upstreams = restore::put_back_upstreams(ctx, unset_upstreams);
  report.upstreams_left = std::move(upstreams.conflicts);
  report.notes = std::move(upstreams.notes);
  VNT_TRY_VOID(restoration::restore_stash_reflog(store, ctx, repository_id, checkpoint_id));
  // A capsule file that cannot be read stops the rollback: going on without it would report
  // as restored what was not.
  VNT_TRY(auto head, store.read_capsule_file(repository_id, checkpoint_id, "HEAD"));
  if (head) {
    VNT_TRY(fs::path git_dir, git::resolve_git_dir(ctx));
    if (auto written = restoration::write_through_lock(git_dir / "HEAD", *head); !written)
      return git_operation_error(
          "rollback", "cannot restore HEAD: " + write_failure_text(written.error(), git_dir / "HEAD"));
  }
  VNT_TRY(auto index, store.read_capsule_file(repository_id, checkpoint_id, "index.original"));
  VNT_TRY(auto staged_patch, store.read_capsule_file(repository_id, checkpoint_id, "staged.patch"));
  VNT_TRY(auto unstaged_patch,
          store.read_capsule_file(repository_id, checkpoint_id, "unstaged.patch"));
  VNT_TRY(std::vector<tar::Entry> untracked, archived_entries(store, repository_id, checkpoint_id));
  VNT_TRY(std::vector<tar::Entry> conflicted,
          restoration::read_conflicted_files(store, repository_id, checkpoint_id));
  if (index) {
    // The exact index capture already holds the staged changes; the tracked files are then
    // rebuilt from it rather than patched over what the operation left.
    VNT_TRY(restoration::TrackedBefore before, restoration::read_tracked_before(ctx));
    VNT_TRY(const std::optional<std::int64_t> index_written_at,
            restoration::captured_index_written_at(store, repository_id, checkpoint_id));
    VNT_TRY(fs::path git_dir, git::resolve_git_dir(ctx));
    VNT_TRY_VOID(restore_index_file(git_dir, *index));
    VNT_TRY(restoration::WorktreeOutcome outcome,
            restoration::put_back_tracked_files(store, ctx, repository_id, *index, index_written_at,
                                                unstaged_patch,
                                                before, restoration::archived_paths(untracked),
                                                conflicted));
    report.working_tree_restored =
        !outcome.problem && outcome.left.empty() && outcome.not_written.empty();
    for (const std::string& kept : outcome.kept_created)
      report.notes.push_back(kept + " was brought in by the failed operation and changed since; "
                             "it was left in place");
  } else {
    report.staged_restored = apply_patch_best_effort(store, ctx, repository_id, staged_patch, true);
    report.working_tree_restored =
        restoration::put_back_working_tree(store, ctx, repository_id, unstaged_patch, conflicted);
  }
  VNT_TRY_VOID(restore_missing_untracked(ctx, untracked));
  return report;
}

}  // namespace

OperationRecord rollback_from_checkpoint(const ExecutionServices& services,
                                         const git::GitContext& ctx,
                                         std::string_view repository_id,
                                         OperationRecord operation, VntError,
                                         std::string_view before_state_hash) {
  const bool attempted = operation.rollback_plan.available && operation.checkpoint_id.has_value();
  if (!attempted) {
    operation.status = OperationStatus::Failed;
  } else {
    const std::string checkpoint_id = *operation.checkpoint_id;
    emit_progress(services.events, operation, 95, "Rolling back from checkpoint");
    auto rolled = run_rollback(services.checkpoints, ctx, repository_id, checkpoint_id,
                               restore::unset_upstreams_of(operation));
    if (!rolled) {
      operation.status = OperationStatus::RequiresIntervention;
      operation.validation_results.push_back(
          {"Rollback from checkpoint failed: " + rolled.error().fmt_display(), false});
    } else if (!rolled->staged_restored) {
      // The rollback goes on without the staged changes, but never reports a full restore.
      operation.status = OperationStatus::RequiresIntervention;
      operation.validation_results.push_back(
          {"Staged changes could not be put back; they remain in staged.patch of checkpoint " +
               checkpoint_id,
           false});
    } else if (!rolled->working_tree_restored) {
      operation.status = OperationStatus::RequiresIntervention;
      operation.validation_results.push_back({working_tree_left_text(checkpoint_id), false});
    } else if (!rolled->upstreams_left.empty()) {
      operation.status = OperationStatus::RequiresIntervention;
      for (const std::string& left : rolled->upstreams_left) operation.validation_results.push_back({left, false});
    } else {
      operation.status = OperationStatus::RolledBack;
      operation.validation_results.push_back(
          {"Repository restored from checkpoint " + checkpoint_id + " after the failure", true});
    }
    if (rolled)
      for (const std::string& note : rolled->notes) operation.validation_results.push_back({note, true});
  }
  operation.completed_at = now_utc_text();
  if (auto written = journal::update_operation(services.journal, operation); !written) {
    return capture_after_journal_failure(services, ctx, repository_id, std::move(operation),
                                         written.error(), before_state_hash);
  }
  record_flight_event(services, ctx, repository_id, operation, before_state_hash);
  if (const auto& audit = services.audit_sink) {
    audit->record(std::string(repository_id), operation);
  }
  if (attempted) {
    if (const auto& events = services.events) {
      events->repository_changed(std::string(repository_id), operation.id);
    }
  }
  return operation;
}

Result<std::vector<std::string>> rollback_steps(const checkpoint::CheckpointStore& store,
                                                const git::GitContext& ctx, std::string_view repository_id,
                                                std::string_view checkpoint_id,
                                                const std::vector<restore::UnsetUpstream>& unset_upstreams) {
  VNT_TRY(RollbackReport report, run_rollback(store, ctx, repository_id, checkpoint_id, unset_upstreams));
  if (!report.working_tree_restored)
    return git_operation_error("rollback", working_tree_left_text(checkpoint_id));
  if (!report.upstreams_left.empty())
    return git_operation_error("rollback", report.upstreams_left.front());
  return std::move(report.notes);
}

}  // namespace vnt::orchestrator::exec
