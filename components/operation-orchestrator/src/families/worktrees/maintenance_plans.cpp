// Plan rules of submodule updates, Git LFS fetches, maintenance tasks and sparse-checkout
// changes: operations whose effects lie partly outside what a checkpoint captures, so none
// offers an application rollback and each says why.
#include <string>

#include "families/worktrees/worktrees.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::plan {

// Fills a PlanDraft for submodule, Git LFS, maintenance and sparse-checkout operations: the risk,
// the texts, the preconditions and the reason no rollback is available. The rules read the
// request's parameters and, for submodules and LFS, the current repository state through git::ops,
// then write into the caller's draft. They run no operation themselves; the command steps are
// built separately from the same parameters, so defaults such as "update-init" must agree on both
// sides. An unmet condition becomes a false precondition in the draft, while a bad submodule path
// or an unreadable LFS status is returned as an error.
Result<void> plan_submodule(const PlanInputs& in, PlanDraft& draft) {
  const std::string action =
      gitops::param_optional(in.parameters, "action").value_or("update-init");
  VNT_TRY(const std::optional<std::string> path, commands::submodule_path_param(in.parameters));
  // A listing that failed cannot vouch for clean submodules: removing or replacing their
  // worktrees on an unknown state could lose work no checkpoint holds.
  auto listed = git::ops::list_submodules(in.ctx);
  const std::vector<std::string> dirty =
      listed ? gitops::dirty_submodules(*listed, path) : std::vector<std::string>();
  // An empty dirty list is not enough, because it is also empty when the listing failed. In that
  // case no names are reported below, yet the precondition is still false.
  const bool clean = listed && dirty.empty();

  draft.rollback_plan.available = false;
  draft.rollback_plan.limitations =
      "Submodule worktrees are independent repositories. Their checkout and local changes are "
      "not captured by a superproject checkpoint.";
  draft.checkpoint_scope =
      "No automatic checkpoint: a superproject checkpoint cannot restore nested submodule "
      "worktrees.";
  draft.simulation_confidence = SimulationConfidence::High;

  const std::string target = path ? path_byte_form(*path) : "all";
  if (action == "deinit") {
    // Rated destructive even when every selected submodule is clean, since checked-out files are
    // deleted and no checkpoint holds them.
    draft.risk = RiskLevel::Destructive;
    draft.preconditions.push_back(
        {"Selected submodules have no local changes before de-initializing", clean});
    draft.summary = "Submodule(s) " + target +
                    " are de-initialized; their checked-out files are removed from disk.";
    draft.working_tree_implication =
        "The superproject index is not touched. Initialized submodule worktrees are removed "
        "from disk.";
  } else if (action == "sync") {
    draft.risk = RiskLevel::Caution;
    draft.summary = "Submodule remote URLs are re-synced from .gitmodules.";
    draft.working_tree_implication =
        "Submodule configuration changes; the superproject index and file contents are not "
        "touched.";
  } else {
    // Taken for "update-init" and for any value not matched above; an unknown action gets this
    // plan and is refused by submodule_steps.
    draft.risk = RiskLevel::Caution;
    draft.preconditions.push_back(
        {"Selected submodules have no local changes before updating", clean});
    draft.summary =
        "Submodule(s) " + target + " are initialized and updated to the recorded commits.";
    draft.working_tree_implication =
        "The superproject's index is not touched; selected submodule worktrees can change.";
  }
  if (!dirty.empty()) {
    std::string joined;
    // The separator depends on whether anything was joined yet: "a" and "lib/b" give "a, lib/b".
    for (const std::string& p : dirty) joined += (joined.empty() ? "" : ", ") + p;
    draft.provider_policy_warnings.push_back(
        "Dirty submodule(s): " + joined +
        ". This operation is blocked until those changes are committed, stashed, or discarded.");
  }
  return Ok{};
}

Result<void> plan_lfs_fetch(const PlanInputs& in, PlanDraft& draft) {
  // Both preconditions and the summary rest on this one status read, so its failure ends planning
  // instead of being shown as an unmet condition.
  VNT_TRY(auto status, git::ops::lfs_status(in.ctx));
  draft.risk = RiskLevel::Caution;
  draft.preconditions.push_back({"Git LFS is available for this repository", status.enabled});
  draft.preconditions.push_back(
      {"At least one LFS object is missing locally", status.missing_local > 0});
  // With 1 missing object the text says "the one missing Git LFS object"; with 3 it says "3
  // missing Git LFS object(s)". A count of 0 also takes the second form, next to a false
  // precondition.
  draft.summary = status.missing_local == 1
                      ? "Fetch, verify, and check out the one missing Git LFS object."
                      : "Fetch, verify, and check out " + std::to_string(status.missing_local) +
                            " missing Git LFS object(s).";
  draft.working_tree_implication =
      "Git LFS enables its local checkout filter, downloads and verifies missing content, then "
      "checks out unmodified eligible pointer files. Modified files and sparse-excluded paths "
      "are not forced into the worktree; Git refs, commits, and the index are not changed.";
  draft.remote_implication =
      "Git LFS contacts the repository's configured LFS endpoint and may download substantial "
      "data.";
  draft.rollback_plan.available = false;
  draft.rollback_plan.limitations =
      "No app rollback is offered. Successfully downloaded LFS objects can remain in Git LFS's "
      "local cache; a failed transfer can leave reusable partial cache data.";
  draft.checkpoint_scope =
      "No automatic checkpoint: a normal checkpoint does not capture Git LFS's object cache or "
      "reverse a clean LFS checkout.";
  draft.simulation_confidence = SimulationConfidence::Advisory;
  draft.simulation_limitations =
      "The preview does not contact the LFS server. Remote availability, credentials, object "
      "access, transfer size, transfer success, and object integrity are checked only when you "
      "confirm.";
  return Ok{};
}

// One operation type covers two different jobs. A present "task" selects a maintenance task and
// "sparsePaths" is then ignored; without a task the sparse-checkout edit is planned.
// maintenance_steps branches on the same key in the same order, and the two must stay aligned, or
// the plan shown would not describe the commands that run.
Result<void> plan_maintenance(const PlanInputs& in, PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  draft.rollback_plan.available = false;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  if (auto task = gitops::param_optional(in.parameters, "task")) {
    draft.summary = "Native maintenance task: git maintenance run --task=" + *task + ".";
    draft.working_tree_implication =
        "Derived caches/registration metadata only; no object data or refs change.";
    draft.rollback_plan.limitations =
        "No app rollback is offered for maintenance tasks. Derived caches rebuild on demand; a "
        "pruned stale worktree registration is not captured by a safe-operation checkpoint.";
    draft.checkpoint_scope = std::string(gitops::kNoCheckpointText);
    return Ok{};
  }
  // Replaces the Safe rating set for tasks, because narrowing the sparse set takes files out of
  // the worktree. The unavailable rollback and the confidence set above still apply.
  draft.risk = RiskLevel::Caution;
  // Shows the parameter as one text, before it is split or normalised. A missing value only leaves
  // the list blank here; sparse_paths_param refuses it when the steps are built.
  draft.summary = "Sparse-checkout paths set to: " +
                  gitops::param_optional(in.parameters, "sparsePaths").value_or("") + ".";
  draft.working_tree_implication =
      "Files outside the sparse set are removed from the worktree (still in the repository); "
      "files newly in scope are checked out.";
  draft.checkpoint_scope =
      "Light checkpoint protects refs, HEAD, index metadata, staged + working patches; it does "
      "not capture the previous sparse definition.";
  draft.rollback_plan.limitations =
      "The previous sparse path definition and cone mode are not recorded in the journal, so "
      "the app cannot restore the former worktree shape. Record `git sparse-checkout list` and "
      "the sparse mode externally before proceeding if manual recovery is required.";
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
