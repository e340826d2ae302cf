// The plan rule of commit and amend.
#include <string>

#include "families/commit/commit.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator::plan {
namespace {

// The index matches the reviewed tree: a full id (checked before any Git child) for which
// `diff-index --cached --quiet` finds no difference.
bool index_matches_tree(const git::GitContext& ctx, const std::string& tree) {
  if (!gitops::is_full_object_id(tree)) return false;
  // A comparison that Git could not make counts as a mismatch, so an index in an unknown state
  // shows up as an unmet precondition.
  const auto matches = git::ops::index_matches_tree(ctx, tree);
  return matches && *matches;
}

}  // namespace

// Preconditions are recorded whether met or not, and planning continues past an unmet one; a
// failed read ends it. The block that handles the new branch sets draft.risk, and the rollback and
// scope texts read it afterwards, so that block has to stay ahead of them.
Result<void> plan_commit(const PlanInputs& in, PlanDraft& draft) {
  const bool amend = in.type == OperationType::Amend;
  const std::optional<std::string> new_branch =
      gitops::param_optional(in.parameters, "newBranchName");
  VNT_TRY(const gitops::WorkingTreeCounts counts, in.counts());
  // An amend passes with nothing staged, since it may change the message alone.
  draft.preconditions.push_back(
      {"Staged changes exist (or amending the tip commit)", counts.staged > 0 || amend});

  VNT_TRY(const std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  if (amend)
    draft.preconditions.push_back(
        {"HEAD resolves to a commit that can be amended", head.has_value()});
  // Catches a HEAD that moved after the caller looked: captured at A and now at B, the
  // precondition is unmet. It is also unmet when HEAD has no commit.
  if (auto before_head = gitops::param_raw(in.parameters, "beforeHead"))
    draft.preconditions.push_back({"HEAD still matches the commit basis captured by the caller",
                                   head.has_value() && *head == *before_head});

  // A message-only amend keeps the tip's own tree, while the index may hold other staged work. The
  // index therefore has to be compared with the tree captured from it, not with expectedTree,
  // which is the tree of the commit to be made.
  const char* tree_key = amend && gitops::param_flag(in.parameters, "messageOnly")
                             ? "messageOnlyIndexTree"
                             : "expectedTree";
  if (auto tree = gitops::param_raw(in.parameters, tree_key))
    draft.preconditions.push_back({"The staged index still matches the tree captured by the caller",
                                   index_matches_tree(in.ctx, *tree)});

  // Stays empty for a plain commit. For an amend it feeds both the warning and the risk level
  // below.
  std::optional<std::string> published;
  if (amend) {
    VNT_TRY(published, gitops::remote_ref_containing(in.ctx, head.value_or("")));
    if (published)
      draft.provider_policy_warnings.push_back(
          "The tip commit is already reachable from " + *published +
          "; amending rewrites published history and needs a force push to publish.");
  }

  if (new_branch) {
    VNT_TRY(const bool taken, gitops::local_branch_exists(in.ctx, *new_branch));
    draft.preconditions.push_back(
        {"Branch \"" + *new_branch + "\" does not already exist", !taken});
    draft.risk = RiskLevel::Caution;
    // Both ids are empty: the branch does not exist yet, and the commit's id is unknown until the
    // commit object is written. check_commit reads the ref from the first previewed movement.
    draft.ref_movements.push_back({"refs/heads/" + *new_branch, std::nullopt, std::nullopt});
  } else {
    // A plain commit is Safe, and so is amending a tip that no remote ref contains. Amending a
    // published tip is Caution, and a new branch is Caution in the other arm whatever the type.
    draft.risk = amend && published ? RiskLevel::Caution : RiskLevel::Safe;
    draft.ref_movements.push_back({in.head_ref, head, std::nullopt});
  }

  VNT_TRY(const uint64_t hooks, gitops::count_repo_hooks(in.ctx));
  if (hooks > 0)
    draft.provider_policy_warnings.push_back(
        std::to_string(hooks) +
        " repo hook(s) exist in .git/hooks. They do NOT run during app-driven commits (the app "
        "uses git commit-tree; terminal commits are untouched).");

  const std::string staged = std::to_string(counts.staged);
  // The new branch is tested first, so an amend that also names a branch is described by the
  // branch.
  if (new_branch)
    draft.summary =
        staged + " staged file(s) become a new commit on a new branch named " + *new_branch + ".";
  else if (amend)
    draft.summary = "The tip commit will be replaced by a new commit with the staged changes.";
  else
    draft.summary = staged + " staged file(s) become a new commit on " +
                    gitops::short_ref_name(in.head_ref) + ".";
  draft.working_tree_implication = "Your working tree is not touched.";

  // Undo is offered only at Caution, because the rollback step relies on a checkpoint that a Safe
  // commit does not get.
  if (*draft.risk == RiskLevel::Caution) {
    draft.rollback_plan.steps = {"Restore the pre-commit checkpoint from the Activity center"};
    draft.rollback_plan.available = true;
  } else {
    draft.rollback_plan.available = false;
    draft.rollback_plan.limitations =
        "No checkpoint is captured for a safe commit; manual Git recovery remains possible, but "
        "app-driven Undo is unavailable.";
  }
  draft.simulation_confidence = SimulationConfidence::High;
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(*draft.risk));
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
