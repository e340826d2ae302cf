// Plan rules of the operations that move HEAD: checkout, switch-branch and
// branch-checkout-remote.
#include <string>

#include "families/branches/branches.h"
#include "plan/quoting.h"

namespace vnt::orchestrator::plan {
namespace {

// What the three rules share: the target, its resolve precondition and the HEAD movement.
struct Target {
  // Empty when the revision names no commit. Planning still goes on, so code that uses it has to
  // allow for that.
  std::optional<std::string> oid;
  std::string short_oid;
};

// Peels the revision with ^{commit}, so an annotated tag gives the commit it points at, while a
// tag on a tree or blob does not resolve. An unresolved revision is no error here: it becomes an
// unmet precondition on the draft, and the caller receives a Target without an id.
Result<Target> resolve_target(const PlanInputs& in, PlanDraft& draft,
                              const std::string& revision) {
  Target target;
  VNT_TRY(target.oid, gitops::rev_parse_verify(in.ctx, revision + "^{commit}"));
  target.short_oid = gitops::short_oid(target.oid);
  draft.preconditions.push_back({in_quotes(revision) + " resolves to a commit", target.oid.has_value()});
  return target;
}

void add_blocking_precondition(PlanDraft& draft) {
  draft.preconditions.push_back({"Local changes do not block the checkout", true});
}

// The HEAD movement, and the files the checkout rewrites or removes on the way to
// `reached` (the commit the working tree will hold; the target's unless said otherwise).
Result<void> add_head_movement(const PlanInputs& in, PlanDraft& draft, const Target& target,
                               const std::optional<std::string>& reached) {
  // HEAD has no id in a repository without commits. There is then nothing to compare, so the file
  // lists stay as they were and the movement starts from an empty id.
  VNT_TRY(auto head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  if (head && reached) {
    VNT_TRY(gitops::FilesTouched files, gitops::files_touched_by_checkout(in.ctx, *head, *reached));
    draft.files_overwritten = std::move(files.overwritten);
    draft.files_deleted = std::move(files.deleted);
  }
  // The head id is moved away here, so the file comparison that reads it has to come first.
  draft.ref_movements.push_back({"HEAD", std::move(head), target.oid});
  return Ok{};
}

// For a plain checkout or switch the working tree ends up at the target itself, so the target id
// serves as the commit reached.
Result<void> add_head_movement(const PlanInputs& in, PlanDraft& draft, const Target& target) {
  return add_head_movement(in, draft, target, target.oid);
}

// Shared by the two rules that can stash, so that both show the same command and differ in the
// message alone.
std::string stash_push_text(const std::string& message) {
  return "git stash push --include-untracked -m " + in_quotes(message);
}

}  // namespace

// The risk starts as Safe and rises to Caution when uncommitted changes are counted. This rule
// leaves exact_commands alone, unlike the other two rules here.
Result<void> plan_checkout(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto ref, gitops::param_required(in.parameters, "ref"));
  draft.risk = RiskLevel::Safe;
  VNT_TRY(const Target target, resolve_target(in, draft, ref));
  add_blocking_precondition(draft);
  VNT_TRY(const gitops::WorkingTreeCounts counts, in.counts());
  // Two staged and one unstaged file give "3 file(s) carry uncommitted changes" and Caution; a sum
  // of zero keeps the risk Safe.
  if (const uint64_t dirty = counts.staged + counts.unstaged; dirty > 0) {
    draft.risk = RiskLevel::Caution;
    draft.working_tree_implication =
        std::to_string(dirty) +
        " file(s) carry uncommitted changes; they travel with you unless they conflict with the "
        "target.";
  } else {
    draft.working_tree_implication = "Working tree is clean.";
  }
  VNT_TRY_VOID(add_head_movement(in, draft, target));
  draft.summary = "HEAD moves to " + ref + " (" + target.short_oid + ").";
  draft.rollback_plan.steps = {"Check out the previous ref again"};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = std::string(gitops::kNoCheckpointText);
  return Ok{};
}

// Unlike plan_checkout, this rule does not count local changes: the risk is Caution either way,
// and the "stash" flag alone decides which commands and texts are shown.
Result<void> plan_switch_branch(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto ref, gitops::param_required(in.parameters, "ref"));
  const std::string from =
      gitops::param_optional(in.parameters, "fromBranch").value_or("current branch");
  VNT_TRY(const Target target, resolve_target(in, draft, ref));
  add_blocking_precondition(draft);
  VNT_TRY_VOID(add_head_movement(in, draft, target));
  // The order of the three commands carries the meaning: the push empties the working tree of
  // changes, the checkout then runs without them, and the pop puts them back on top of the target.
  // Popping before the checkout would undo the protection.
  if (gitops::param_flag(in.parameters, "stash")) {
    // The first text is the command the step runs: untracked files go to the stash too.
    draft.exact_commands = {stash_push_text(commands::switch_stash_message(from, ref)),
                            "git checkout " + ref, "git stash pop"};
    draft.summary = "Stash uncommitted changes, check out " + ref + " (" + target.short_oid +
                    "), then re-apply the stash.";
    draft.working_tree_implication =
        "Your working-tree changes are protected in a stash, moved to the target branch, and "
        "restored afterward. If they conflict with the target branch, the pop stops for "
        "resolution.";
  } else {
    draft.summary = "HEAD moves to " + ref + " (" + target.short_oid + ").";
    draft.working_tree_implication =
        "Working tree changes travel with you unless they conflict with the target.";
    draft.exact_commands = {"git checkout " + ref};
  }
  draft.risk = RiskLevel::Caution;
  draft.rollback_plan.steps = {"Check out the previous ref again"};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = std::string(gitops::kNoCheckpointText);
  return Ok{};
}

// Covers two outcomes under one operation: switching to a local branch that already tracks the
// remote one, or creating that branch. The `exists` flag picks between them and drives the
// preconditions, the commit reached, the command, the summary and the rollback text, so a change
// to one of these usually concerns the others.
Result<void> plan_checkout_remote(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto remote_ref, gitops::param_required(in.parameters, "remoteRef"));
  VNT_TRY(auto local, gitops::param_required(in.parameters, "localBranch"));
  const std::string from =
      gitops::param_optional(in.parameters, "fromBranch").value_or("current branch");
  const bool stash = gitops::param_flag(in.parameters, "stash");
  VNT_TRY(const Target target, resolve_target(in, draft, remote_ref));

  VNT_TRY(const bool exists, gitops::local_branch_exists(in.ctx, local));
  // A local branch that already exists is accepted only when its upstream is the requested one.
  // With remoteRef "origin/topic", a local "topic" tracking "origin/topic" passes, while one
  // tracking "origin/other" or nothing at all gets an unmet precondition. The comparison is on the
  // exact text of the two names.
  if (exists) {
    VNT_TRY(const std::optional<std::string> upstream, gitops::branch_upstream(in.ctx, local));
    if (!upstream)
      draft.preconditions.push_back(
          {"Local " + in_quotes(local) +
               " exists with no upstream; choose a different local name, or set its upstream "
               "deliberately",
           false});
    else if (*upstream == remote_ref)
      draft.preconditions.push_back(
          {"Local " + in_quotes(local) + " already tracks " + in_quotes(remote_ref), true});
    else
      draft.preconditions.push_back(
          {"Local " + in_quotes(local) + " already tracks " + in_quotes(*upstream) +
               "; choose a different local name, or change its upstream deliberately",
           false});
  }
  // Git by default refuses to check out a branch that another worktree holds. Reporting the path
  // in the precondition tells the user where the branch is before anything runs.
  VNT_TRY(const std::optional<std::string> holder, gitops::worktree_holding_branch(in.ctx, local));
  if (const auto& path = holder)
    draft.preconditions.push_back(
        {in_quotes(local) + " is checked out in another worktree at " + *path +
             "; open that worktree, or create a new one",
         false});
  // An existing local branch is what the working tree reaches, not the remote-tracking one.
  std::optional<std::string> reached = target.oid;
  if (exists) {
    // The full refs/heads/ name keeps a tag or remote branch with the same short name from being
    // resolved in place of the local branch.
    VNT_TRY(reached, gitops::rev_parse_verify(in.ctx, "refs/heads/" + local + "^{commit}"));
  }
  VNT_TRY_VOID(add_head_movement(in, draft, target, reached));

  std::string checkout_text;
  if (exists) {
    checkout_text = "git checkout " + local;
  } else {
    // Creating the branch is a second ref movement after HEAD's. Its empty starting id says that
    // the branch does not exist yet.
    draft.ref_movements.push_back({"refs/heads/" + local, std::nullopt, target.oid});
    checkout_text = "git checkout -b " + local + " --track " + remote_ref;
  }
  // The same push, checkout, pop order as in plan_switch_branch, with whichever checkout command
  // was chosen above.
  if (stash)
    draft.exact_commands = {
        stash_push_text(commands::checkout_remote_stash_message(from, local)), checkout_text,
        "git stash pop"};
  else
    draft.exact_commands = {checkout_text};

  draft.summary = exists ? "Switch to local " + in_quotes(local) + ", which tracks " + remote_ref +
                               " (" + target.short_oid + ")."
                         : "Create local " + in_quotes(local) + " tracking " + remote_ref + " (" +
                               target.short_oid + "), and switch to it.";
  draft.working_tree_implication =
      stash ? "Your working-tree changes, including untracked files, are stashed, carried to the "
              "branch, and restored afterward. If they conflict there, the pop stops for "
              "resolution."
            : "HEAD stays attached to a local branch, so later commits belong to it and Push has "
              "an upstream to push to.";
  draft.risk = RiskLevel::Caution;
  // Going back from a created branch takes a second step, since checking out the previous branch
  // leaves the new one behind.
  draft.rollback_plan.steps = {"Check out the previous branch again",
                               exists ? "The local branch is unchanged"
                                      : "Delete the created local branch " + in_quotes(local)};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  // The scope text is derived from a risk level, so the level named here has to stay equal to
  // draft.risk above.
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(RiskLevel::Caution));
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
