// Plan rules of the linked-worktree operations. A linked worktree lies outside the main
// worktree's checkpoint, so removing one with uncommitted files is rated destructive and
// says that nothing can bring those files back.
#include <set>
#include <string>

#include "families/worktrees/worktrees.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::plan {
namespace {

// The distinct paths the worktree's own status reports; its failure is returned, so a
// removal is never planned without knowing whether files would be lost.
Result<std::size_t> dirty_paths_in(const git::GitContext& ctx, const std::string& folder) {
  // Works on a copy, so the status runs in the linked worktree while the caller's context keeps
  // its own directory.
  git::GitContext linked = ctx;
  linked.working_dir = folder;
  VNT_TRY(auto output, git::ops::status_porcelain_v2(linked, false));
  const git::RepositoryStatus status = git::parse_porcelain_v2_status(output.stdout_bytes);
  std::set<std::string> paths;
  // One path can appear in several lists. A file that is both staged and modified again, plus one
  // untracked file, gives 2 and not 3, because the set keeps each path once.
  for (const auto* list : {&status.staged, &status.unstaged, &status.untracked, &status.conflicted})
    for (const git::StatusEntry& entry : *list) paths.insert(entry.path);
  return paths.size();
}

// Plans "worktree add" with or without a new branch. Unusable parameters and failed Git reads
// return an error; a folder already registered, a branch name already taken or a start that does
// not resolve become false preconditions, so the user still gets a full plan that shows what is in
// the way.
Result<void> plan_worktree_create(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(const std::string folder, commands::worktree_folder_param(in.parameters));
  const std::string path = path_byte_form(folder);  // as the texts show it
  VNT_TRY(auto branch, gitops::param_required(in.parameters, "branch"));
  const bool create_branch = gitops::param_flag(in.parameters, "createBranch");
  // An absent start point means HEAD, the same default worktree_steps uses. It is read only when a
  // branch is created.
  const std::string start = gitops::param_optional(in.parameters, "startPoint").value_or("HEAD");
  VNT_TRY(const std::optional<git::WorktreeInfo> registered, gitops::find_worktree(in.ctx, folder));
  draft.preconditions.push_back(
      {"\"" + path + "\" is not already a registered worktree", !registered.has_value()});
  if (create_branch) {
    VNT_TRY(const bool taken, gitops::local_branch_exists(in.ctx, branch));
    // The two modes need opposite answers from the same lookup: a new branch must not exist yet,
    // while the other arm requires that it does.
    draft.preconditions.push_back({"No local branch named \"" + branch + "\" exists", !taken});
    // The "^{commit}" suffix makes Git peel an annotated tag to its commit and reject objects such
    // as blobs, so the recorded id is one a branch can point at.
    VNT_TRY(const std::optional<std::string> start_id,
            gitops::rev_parse_verify(in.ctx, start + "^{commit}"));
    draft.preconditions.push_back({"\"" + start + "\" resolves to a commit", start_id.has_value()});
    // The empty old value marks a ref that does not exist before the operation. If the start did
    // not resolve, the new value is empty too and the precondition above is false.
    draft.ref_movements.push_back({"refs/heads/" + branch, std::nullopt, start_id});
    draft.summary = "Create linked worktree \"" + path + "\" on new branch \"" + branch +
                    "\" from " + start + ".";
    // The order matters: Git refuses to delete a branch while a worktree has it checked out.
    draft.rollback_plan.steps = {"Remove worktree \"" + path + "\", then delete branch \"" +
                                 branch + "\" if it is no longer needed."};
  } else {
    VNT_TRY(const bool exists, gitops::local_branch_exists(in.ctx, branch));
    draft.preconditions.push_back(
        {"Existing branch \"" + branch + "\" is available for a linked worktree", exists});
    draft.summary =
        "Create linked worktree \"" + path + "\" for existing branch \"" + branch + "\".";
    draft.rollback_plan.steps = {"Remove worktree \"" + path + "\"."};
  }
  draft.risk = RiskLevel::Safe;
  draft.working_tree_implication =
      "A new directory is checked out. The current worktree, its branch, and its files are not "
      "touched.";
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope =
      "No checkpoint (a new linked worktree and optional new branch are created without "
      "overwriting existing work).";
  return Ok{};
}

// Starts from a Safe rating and raises it once the linked worktree's own status shows files that
// would be lost. The dirty count then drives the extra precondition, the summary and the rollback
// limitation, so it must be known before those texts are built.
Result<void> plan_worktree_remove(const PlanInputs& in, PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  VNT_TRY(const std::string folder, commands::worktree_folder_param(in.parameters));
  const std::string path = path_byte_form(folder);  // as the texts show it
  VNT_TRY(const std::optional<git::WorktreeInfo> registered, gitops::find_worktree(in.ctx, folder));
  draft.preconditions.push_back({"\"" + path + "\" is a registered worktree",
                                 registered.has_value()});
  std::size_t dirty = 0;
  // Only a registered folder is examined. Otherwise the count stays 0 and the rating stays Safe,
  // but the registration precondition is already false.
  if (registered) {
    VNT_TRY(dirty, dirty_paths_in(in.ctx, registered->path));
    if (dirty > 0) {
      draft.risk = RiskLevel::Destructive;
      // Added only when there is something to lose. With 2 dirty files and no "force" the plan
      // carries a false "2 dirty file(s)" precondition; with "force" set it is met. A clean
      // worktree needs no flag.
      draft.preconditions.push_back(
          {std::to_string(dirty) + " dirty file(s) in the worktree: force removal confirmed",
           gitops::param_flag(in.parameters, "force")});
    }
  }
  draft.files_deleted = {path};
  draft.summary = "Worktree " + path + " is removed from disk" +
                  (dirty > 0 ? " with its uncommitted changes; those changes are not recoverable "
                               "by the app"
                             : "") +
                  ".";
  draft.working_tree_implication = "The main worktree is not touched.";
  draft.rollback_plan.available = false;
  draft.rollback_plan.limitations =
      dirty > 0 ? "The app does not capture files from the linked worktree, so its uncommitted "
                  "changes cannot be restored after forced removal."
                : "The app cannot automatically recreate a removed linked worktree; add it again "
                  "manually if needed.";
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope =
      "No checkpoint (linked-worktree contents are outside the main-worktree checkpoint scope).";
  return Ok{};
}

Result<void> plan_worktree_lock(const PlanInputs& in, PlanDraft& draft) {
  // Anything other than WorktreeLock is treated as an unlock, so the dispatcher must send only the
  // lock and unlock types here.
  const bool lock = in.type == OperationType::WorktreeLock;
  VNT_TRY(const std::string folder, commands::worktree_folder_param(in.parameters));
  const std::string path = path_byte_form(folder);  // as the texts show it
  VNT_TRY(const std::optional<git::WorktreeInfo> registered, gitops::find_worktree(in.ctx, folder));
  draft.preconditions.push_back({"\"" + path + "\" is a registered worktree",
                                 registered.has_value()});
  // Both conditions also require a registration, so an unknown folder fails two preconditions and
  // the empty optional is not dereferenced.
  if (lock)
    draft.preconditions.push_back(
        {"The worktree is not already locked", registered && !registered->locked});
  else
    draft.preconditions.push_back(
        {"The worktree is currently locked", registered && registered->locked});
  draft.risk = RiskLevel::Safe;
  draft.summary = lock ? "Lock linked worktree \"" + path +
                             "\" so Git worktree prune will leave it registered."
                       : "Unlock linked worktree \"" + path +
                             "\" so Git can prune it when appropriate.";
  draft.working_tree_implication = "No files, commits, or branch tips change.";
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {lock ? "Unlock worktree \"" + path + "\"."
                                    : "Lock worktree \"" + path + "\" again."};
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = "No checkpoint (worktree registration metadata only).";
  return Ok{};
}

Result<void> plan_worktree_prune(const PlanInputs& in, PlanDraft& draft) {
  // A listing Git could not make says nothing of how many records are stale.
  VNT_TRY(const std::vector<git::WorktreeInfo> listed,
          git::ops::list_worktrees_with_changes(in.ctx));
  // Zero stale records adds no precondition: the prune may still be run, and the summary announces
  // a no-op.
  const uint64_t stale = gitops::count_prunable_worktrees(listed);
  draft.risk = RiskLevel::Caution;
  draft.summary = stale > 0 ? "Prune " + std::to_string(stale) +
                                  " stale worktree registration record(s)."
                            : "Prune stale worktree registration records. Git currently reports "
                              "none, so this should be a no-op.";
  draft.working_tree_implication =
      "Git removes stale administrative records only; it does not remove a healthy registered "
      "worktree.";
  draft.rollback_plan.available = false;
  draft.rollback_plan.limitations =
      "A pruned stale registration can be recreated only by adding or registering its worktree "
      "again.";
  draft.simulation_confidence = SimulationConfidence::High;
  // The text is looked up by risk level, so this argument has to follow the rating given to the
  // draft above.
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(RiskLevel::Caution));
  return Ok{};
}

}  // namespace

// Lock and unlock share the default arm. A new worktree type without its own case would be planned
// as an unlock.
Result<void> plan_worktree(const PlanInputs& in, PlanDraft& draft) {
  switch (in.type) {
    case OperationType::WorktreeCreate: return plan_worktree_create(in, draft);
    case OperationType::WorktreeRemove: return plan_worktree_remove(in, draft);
    case OperationType::WorktreePrune: return plan_worktree_prune(in, draft);
    default: return plan_worktree_lock(in, draft);
  }
}

}  // namespace vnt::orchestrator::plan
