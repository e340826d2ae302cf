// Plan rules of reset, restore and clean: which commits become unreachable and which files
// are overwritten or deleted, as exactly as Git can tell before running.
#include <algorithm>
#include <string>

#include "families/working_tree/working_tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::plan {
namespace {

// The files outside the index that `clean -f -d` removes, as Git's bytes. Git lists a
// repository nested in the working tree as its folder ("nested/"), which a clean without a
// second -f leaves in place with everything in it.
Result<std::vector<std::string>> outside_index(const git::GitContext& ctx,
                                               git::ops::OutsideIndex which) {
  VNT_TRY(std::vector<std::string> listed, git::ops::list_outside_index(ctx, which));
  std::vector<std::string> paths;
  for (const std::string& path : listed)
    if (!path.ends_with('/')) paths.push_back(path);
  return paths;
}

}  // namespace

std::string reset_remote_implication(uint32_t ahead, uint32_t behind, const std::string& upstream) {
  const std::string counts = "After this reset the branch is " + std::to_string(ahead) +
                             " ahead / " + std::to_string(behind) + " behind " + upstream;
  const std::string force = "needs a force push (a separate, previewed operation).";
  if (ahead > 0 && behind > 0) return counts + "; publishing a rewritten tip " + force;
  if (ahead > 0) return counts + "; a plain push publishes it, no force needed.";
  if (behind > 0)
    return counts + "; nothing is left to push, a pull would bring those " +
           std::to_string(behind) + " commit(s) back, and removing them from " + upstream +
           " " + force;
  return counts + ": it matches its upstream.";
}

Result<void> plan_reset(const PlanInputs& in, PlanDraft& draft) {
  const std::string mode = gitops::param_optional(in.parameters, "mode").value_or("mixed");
  const std::string target = gitops::param_optional(in.parameters, "target").value_or("HEAD");
  VNT_TRY(const std::optional<std::string> target_id,
          gitops::rev_parse_verify(in.ctx, target + "^{commit}"));
  draft.preconditions.push_back({"\"" + target + "\" resolves to a commit", target_id.has_value()});
  VNT_TRY(const std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  draft.ref_movements.push_back({in.head_ref, head, target_id});

  if (head && target_id) {
    VNT_TRY(const std::vector<std::string> others, gitops::other_ref_names(in.ctx, in.head_ref));
    VNT_TRY(const gitops::UnreachableSample lost,
            gitops::unreachable_commits(in.ctx, *head, others, {*target_id}));
    for (const gitops::CommitLine& commit : lost.commits)
      draft.commits_unreachable.push_back({commit.oid, commit.subject, false});
    const std::string branch = gitops::short_ref_name(in.head_ref);
    const std::string target7 = target_id->substr(0, 7);
    if (mode != "hard") {
      draft.summary = branch + " moves to " + target7 + " (" + mode +
                      "). Your files stay as they are; the index " +
                      (mode == "soft" ? "is kept" : "is reset to the target") + ".";
      draft.working_tree_implication = "No working-tree files are overwritten.";
      set_risk_and_scope(draft, RiskLevel::Caution);
    } else {
      // Git's own answer for the target: every file the reset rewrites or removes, the
      // committed ones of the commits it leaves included, not only the uncommitted ones.
      VNT_TRY(gitops::FilesTouched files, gitops::files_touched_by_reset(in.ctx, *target_id));
      draft.files_overwritten = std::move(files.overwritten);
      draft.files_deleted = std::move(files.deleted);
      draft.summary = branch + " moves to " + target7 + ". " + std::to_string(lost.total) +
                      " commit(s) become unreachable; " +
                      std::to_string(draft.files_overwritten.size()) +
                      " file(s) are overwritten" +
                      (draft.files_deleted.empty()
                           ? std::string(".")
                           : " and " + std::to_string(draft.files_deleted.size()) +
                                 " file(s) the target does not have are deleted.");
      VNT_TRY(const gitops::WorkingTreeCounts counts, in.counts());
      draft.working_tree_implication =
          std::to_string(counts.staged) + " staged and " + std::to_string(counts.unstaged) +
          " modified file(s) lose their uncommitted changes (preserved in the checkpoint). "
          "Untracked files stay on disk.";
      draft.alternatives = std::vector<OperationAlternative>{
          {"Revert the commits instead",
           "Adds inverse commits. Safe for shared history; nothing becomes unreachable.", true},
          {"Move the tip to a new branch first",
           "Keeps the commits reachable under another name before resetting.", std::nullopt}};
      set_risk_and_scope(draft, RiskLevel::Destructive);
    }
  }
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {"Restore the branch tip from the checkpoint",
                               "Restore the index from the checkpoint"};
  if (mode == "hard")
    draft.rollback_plan.steps.emplace_back(
        "Restore the working-tree files from the checkpoint");
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  // The counts are those of the target, where the branch will stand: what the person will
  // have to push or pull afterwards, not what the tip being left had. Without a HEAD commit
  // there is no tip, and the plan is refused for its missing risk anyway.
  VNT_TRY(const std::optional<std::string> upstream, gitops::current_branch_upstream(in.ctx));
  if (upstream && head && target_id) {
    VNT_TRY(const auto counts, gitops::ahead_behind_of(in.ctx, *target_id, true, *upstream));
    draft.remote_implication = reset_remote_implication(counts.first, counts.second, *upstream);
  }
  return Ok{};
}

Result<void> plan_restore(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto paths, gitops::parse_paths_parameter(in.parameters));
  const bool staged = gitops::param_flag(in.parameters, "staged");
  const std::string count = std::to_string(paths.size());
  // The preview shows each path in its byte form, as the page named it.
  for (const std::string& path : paths) draft.files_overwritten.push_back(path_byte_form(path));
  if (staged) {
    draft.summary = count + " path(s) are restored in the index (and worktree).";
    draft.working_tree_implication = "Index and worktree are reset from HEAD for these paths.";
  } else {
    draft.summary = count + " path(s) lose their uncommitted worktree changes.";
    draft.working_tree_implication =
        "Worktree changes on these paths are discarded (captured in the checkpoint).";
  }
  // With "staged" the worktree is restored too, so uncommitted work is lost either way:
  // both take the checkpoint that the rollback step below relies on.
  set_risk_and_scope(draft, RiskLevel::Caution);
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {"Re-apply the discarded changes from the checkpoint patch"};
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  return Ok{};
}

Result<void> plan_clean(const PlanInputs& in, PlanDraft& draft) {
  const bool include_ignored = gitops::param_flag(in.parameters, "includeIgnored");
  VNT_TRY(std::vector<std::string> untracked,
          outside_index(in.ctx, git::ops::OutsideIndex::Untracked));
  VNT_TRY(std::vector<std::string> ignored, outside_index(in.ctx, git::ops::OutsideIndex::Ignored));

  // The checkpoint of a clean archives what it deletes, ignored files included when the clean
  // includes them; the files its archive leaves out for size are named rather than promised.
  std::vector<std::string> without_copy;
  std::vector<std::string> deleted = untracked;
  if (include_ignored) deleted.insert(deleted.end(), ignored.begin(), ignored.end());
  if (const auto& omissions = in.archive_omissions; omissions && !deleted.empty()) {
    VNT_TRY(without_copy, omissions(in.ctx, deleted,
                                    include_ignored ? checkpoint::UntrackedScope::WithIgnored
                                                    : checkpoint::UntrackedScope::WithoutIgnored));
  }
  if (auto warning = deleted_without_copy_warning(without_copy))
    draft.provider_policy_warnings.push_back(std::move(*warning));

  draft.summary = std::to_string(untracked.size()) +
                  " untracked file(s) are permanently deleted from disk. " +
                  std::to_string(ignored.size()) + " ignored file(s) " +
                  (include_ignored ? "are also deleted" : "are kept (not included)") + ".";
  // Shown in their byte forms, as every preview's paths.
  for (const std::string& path : deleted) draft.files_deleted.push_back(path_byte_form(path));
  draft.working_tree_implication =
      without_copy.empty()
          ? "Tracked and staged changes are not touched. Deleted files are preserved in the "
            "checkpoint's untracked archive."
          : "Tracked and staged changes are not touched. Deleted files are preserved in the "
            "checkpoint's untracked archive, except the " +
                std::to_string(without_copy.size()) + " named in the warning.";
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {"Restore the deleted files from the checkpoint's untracked archive"};
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  set_risk_and_scope(draft, RiskLevel::Destructive);
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
