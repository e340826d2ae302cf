// Plan rules of the operations that bring commits onto the current branch (merge, rebase,
// interactive rebase, cherry-pick, revert) and of continue, skip and abort of an operation
// Git has stopped.
#include <string>

#include "families/history/history.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::plan {
namespace {

// Fills the preview of operations that can stop on a conflict: where the ref starts, what is
// touched, how certain the forecast is and how to go back. The rules record preconditions, met or
// not, and carry on with what can still be computed, while a failed required read ends the plan.
// plan_merge and plan_rebase ask about history only once their revision resolves; plan_in_progress
// depends on the operation Git reports at that moment.
constexpr std::string_view kConflictLimitation =
    "Conflict outcome depends on the actual file contents.";

// A revision that names no commit yields an unmet precondition, not an error, so the user sees
// which name was at fault. An error is returned only when the lookup itself fails.
Result<Precondition> resolves_precondition(const git::GitContext& ctx,
                                           const std::string& revision) {
  VNT_TRY(auto commit, gitops::rev_parse_verify(ctx, revision + "^{commit}"));
  return Precondition{"\"" + revision + "\" resolves to a commit", commit.has_value()};
}

// The id after the operation stays empty because it is not known until Git has run. The id before
// is empty too when HEAD has no commits.
Result<RefMovement> head_movement(const PlanInputs& in) {
  VNT_TRY(auto head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  return RefMovement{in.head_ref, std::move(head), std::nullopt};
}

}  // namespace

// Two facts shape this preview: whether the ref resolves, and whether HEAD is an ancestor of it.
// The first guards the history questions, the second picks the summary and the confidence.
Result<void> plan_merge(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto ref, gitops::param_required(in.parameters, "ref"));
  draft.preconditions.push_back(gitops::no_operation_in_progress_precondition(in.ctx));
  VNT_TRY(Precondition resolvable, resolves_precondition(in.ctx, ref));
  // Read before the precondition is moved into the draft, since the flag is still needed for the
  // two history questions.
  const bool ref_resolves = resolvable.satisfied;
  draft.preconditions.push_back(std::move(resolvable));
  VNT_TRY(const std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  // A ref that does not resolve is named by its precondition; no ancestry is asked of it.
  bool fast_forward = false;
  if (head && ref_resolves) {
    // HEAD being an ancestor means the branch has no commits of its own to combine, so it can just
    // move forward. With HEAD at B and the ref at A-B-C-D this is true; one extra local commit on
    // top of B makes it false.
    VNT_TRY(fast_forward, gitops::is_ancestor(in.ctx, *head, ref));
  }
  // The true number of incoming commits, not a capped listing: all of the ref's history
  // onto a HEAD without commits, none from a ref that does not resolve.
  uint32_t incoming = 0;
  if (ref_resolves) {
    // With the ref at A-B-C-D and HEAD at B, "HEAD..ref" counts C and D, so 2; with no commits at
    // HEAD the plain ref counts all 4.
    VNT_TRY(incoming, gitops::count_revisions(in.ctx, head ? "HEAD.." + ref : ref));
  }
  const std::string count = std::to_string(incoming);

  draft.ref_movements.push_back({in.head_ref, head, std::nullopt});
  draft.summary = fast_forward
                      ? "Fast-forward: " + count +
                            " incoming commit(s); your branch simply moves forward."
                      : "Merge commit: " + count + " incoming commit(s) are merged into " +
                            gitops::short_ref_name(in.head_ref) + ". Conflicts are possible.";
  VNT_TRY(const gitops::WorkingTreeCounts counts, in.counts());
  draft.working_tree_implication =
      counts.unstaged == 0 && counts.conflicted == 0
          ? "Working tree is updated to the merge result."
          : "You have uncommitted changes; the merge refuses to touch conflicting files.";
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {
      "Abort the merge (if conflicts) or reset to the pre-merge tip from the checkpoint"};
  // A fast-forward combines no file contents, so its outcome is known beforehand. A true merge can
  // conflict, and the forecast is marked as advisory with the reason beside it.
  if (fast_forward) {
    draft.simulation_confidence = SimulationConfidence::High;
  } else {
    draft.simulation_confidence = SimulationConfidence::Advisory;
    draft.simulation_limitations = std::string(kConflictLimitation);
  }
  set_risk_and_scope(draft, RiskLevel::Caution);
  return Ok{};
}

// Serves both kinds of rebase. They differ in the limitation text and in the dropped commits,
// which are taken from the steps already built.
Result<void> plan_rebase(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto onto, gitops::param_required(in.parameters, "onto"));
  draft.preconditions.push_back(gitops::no_operation_in_progress_precondition(in.ctx));
  VNT_TRY(Precondition resolvable, resolves_precondition(in.ctx, onto));
  const bool onto_resolves = resolvable.satisfied;
  draft.preconditions.push_back(std::move(resolvable));
  VNT_TRY(RefMovement head_move, head_movement(in));
  // Nothing is replayed from a HEAD without commits, nor onto a revision that does not
  // resolve (its precondition says so); any other listing or count Git cannot make is the
  // plan's error.
  const bool replayable = onto_resolves && head_move.before.has_value();
  std::vector<gitops::CommitLine> replayed;
  uint32_t replayed_count = 0;
  if (replayable) {
    VNT_TRY(replayed, gitops::commits_in_range(in.ctx, onto, "HEAD", 20));
    // Counted separately with the same range as the listing, because the size of a capped list
    // would understate a long branch.
    VNT_TRY(replayed_count, gitops::count_revisions(in.ctx, onto + "..HEAD"));
  }
  // Rebased commits get ids that do not exist yet, hence the fixed text in place of one. The
  // entries are moved out of `replayed`, so the list is used up after this loop.
  for (gitops::CommitLine& commit : replayed)
    draft.commits_rewritten.push_back({std::move(commit.oid), "(new id)",
                                       std::move(commit.subject)});
  // Commits the user chose to drop are known only from the action list in the first step. Absent
  // steps, an empty list or a step without a rebase plan all mean there is nothing to add.
  if (in.steps && !in.steps->empty() && in.steps->front().rebase_plan)
    for (const auto& [oid, subject] : in.steps->front().rebase_plan->dropped_commits)
      draft.commits_unreachable.push_back({oid, subject, false});

  // Moved only now because `replayable` has to read the starting id first.
  draft.ref_movements.push_back(std::move(head_move));
  // The list above stops at 20; the summary gives the whole range.
  VNT_TRY(const auto onto_id, gitops::rev_parse_verify(in.ctx, onto));
  draft.summary = std::to_string(replayed_count) + " commit(s) are replayed onto " +
                  gitops::short_oid(onto_id) + " and get new ids. Conflicts are possible mid-run.";
  draft.working_tree_implication = "Working tree must be clean; it is updated to the rebased result.";
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {"git rebase --abort during the run",
                               "Restore the original tip from the checkpoint afterwards"};
  draft.simulation_confidence = SimulationConfidence::Advisory;
  // An interactive rebase names its limited set of actions here, and that text also warns of
  // conflicts, so the general limitation is not added to it.
  draft.simulation_limitations =
      in.type == OperationType::InteractiveRebase
          ? "Only pick, squash, fixup, and drop are available; Git may still stop for conflicts."
          : std::string(kConflictLimitation);
  set_risk_and_scope(draft, RiskLevel::Caution);
  return Ok{};
}

// Shared by cherry-pick and revert, which differ in the verb alone. The summary counts the ids as
// given: three ids cherry-picked onto main read "3 commit(s) applied to main as new commit(s)."
Result<void> plan_pick(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto oids, gitops::param_commit_list(in.parameters, "oids"));
  draft.preconditions.push_back(gitops::no_operation_in_progress_precondition(in.ctx));
  VNT_TRY(RefMovement head_move, head_movement(in));
  draft.ref_movements.push_back(std::move(head_move));
  const char* verb = in.type == OperationType::CherryPick ? "applied to" : "reverted on";
  draft.summary = std::to_string(oids.size()) + " commit(s) " + verb + " " +
                  gitops::short_ref_name(in.head_ref) + " as new commit(s).";
  draft.working_tree_implication = "Conflicts pause the operation for manual resolution.";
  draft.rollback_plan.available = true;
  draft.rollback_plan.steps = {"Abort the operation, or reset to the prior tip"};
  draft.simulation_confidence = SimulationConfidence::High;
  set_risk_and_scope(draft, RiskLevel::Safe);
  return Ok{};
}

namespace {

// The name goes straight into sentences such as "Continue the rebase". There is no default case,
// so a compiler can warn about a kind added later; the line after the switch covers values outside
// the enum.
std::string in_progress_name(git::InProgressKind kind) {
  switch (kind) {
    case git::InProgressKind::Merge: return "merge";
    case git::InProgressKind::Rebase: return "rebase";
    case git::InProgressKind::CherryPick: return "cherry-pick";
    case git::InProgressKind::Revert: return "revert";
    case git::InProgressKind::Bisect: return "bisect";
    case git::InProgressKind::Apply: return "apply";
    case git::InProgressKind::Am: return "patch application";
  }
  return "Git operation";
}

// Tells whether the stopped operation can take the requested action. Continue is refused for a
// bisect and an apply, skip is accepted only for a rebase or patch application, and abort is
// accepted for every kind. A stopped merge can thus be continued or aborted but not skipped.
bool accepts(OperationType type, git::InProgressKind kind) {
  using Kind = git::InProgressKind;
  switch (type) {
    case OperationType::OperationContinue: return kind != Kind::Bisect && kind != Kind::Apply;
    case OperationType::OperationSkip: return kind == Kind::Rebase || kind == Kind::Am;
    default: return true;
  }
}

std::vector<std::string> conflicted_paths(const git::GitContext& ctx) {
  std::vector<std::string> paths;
  auto status = git::ops::capture_status(ctx);
  if (!status) return paths;
  for (const git::StatusEntry& entry : status->conflicted) paths.push_back(entry.path);
  return paths;
}

// What Git's abort puts back, path by path: a rebase returns to the tip it started from, as a
// hard reset would; a merge, cherry-pick, revert or apply resets the index to HEAD and keeps
// the other files' unstaged changes; a bisect only checks its branch out again.
Result<gitops::FilesTouched> files_touched_by_abort(const git::GitContext& ctx,
                                                    std::optional<git::InProgressKind> kind) {
  using Kind = git::InProgressKind;
  // With nothing in progress there is nothing to put back, so both file lists are empty.
  if (!kind || *kind == Kind::Bisect) return gitops::FilesTouched{};
  if (*kind == Kind::Rebase || *kind == Kind::Am) {
    VNT_TRY(const std::optional<std::string> start, gitops::rev_parse_verify(ctx, "ORIG_HEAD"));
    // ORIG_HEAD is where Git keeps the tip from before a rebase or patch application. If it does
    // not resolve, the kind falls through to the same estimate as a stopped merge.
    if (start) return gitops::files_touched_by_reset(ctx, *start);
  }
  return gitops::files_touched_by_merge_reset(ctx);
}

}  // namespace

// Continue and skip each return from their own block, so what follows the two blocks is the abort
// rule. The operation's kind is read once at the top and feeds the name, the precondition and the
// list of files an abort touches.
Result<void> plan_in_progress(const PlanInputs& in, PlanDraft& draft) {
  // Read again: the repository may have moved since the steps were built.
  auto read = git::ops::read_worktree_status(in.ctx);
  // A status that cannot be read and a repository with nothing in progress both end up without a
  // kind. Either way `accepted` is false and the precondition is unmet, while the texts fall back
  // to "Git operation".
  const std::optional<git::InProgressKind> kind = read.value_or(std::nullopt);
  const std::string op = kind ? in_progress_name(*kind) : "Git operation";
  const bool accepted = kind && accepts(in.type, *kind);
  switch (in.type) {
    case OperationType::OperationContinue:
      draft.preconditions.push_back(
          {"A merge, rebase, cherry-pick, revert, or patch application is still in progress",
           accepted});
      break;
    case OperationType::OperationSkip:
      draft.preconditions.push_back(
          {"A rebase or patch application is still in progress", accepted});
      break;
    default:
      draft.preconditions.push_back({"A merge, rebase, cherry-pick, revert, patch application, "
                                     "bisect, or apply conflict is still in progress",
                                     accepted});
      break;
  }
  std::vector<std::string> conflicted = conflicted_paths(in.ctx);
  // Only continue needs the conflicts settled, because it commits the staged resolutions. Skip and
  // abort throw them away, so open conflicts do not stand in their way.
  if (in.type == OperationType::OperationContinue)
    draft.preconditions.push_back(
        {"Every conflicted path has been resolved and staged", conflicted.empty()});
  // An abort leaves nothing conflicted: the paths it resets are listed as overwritten.
  if (in.type != OperationType::OperationAbort) draft.files_conflicted = conflicted;
  VNT_TRY(RefMovement head_move, head_movement(in));
  draft.ref_movements.push_back(std::move(head_move));
  draft.rollback_plan.available = true;

  if (in.type == OperationType::OperationContinue) {
    draft.summary = "Continue the " + op +
                    " using the staged conflict resolutions. Git can stop again if a later step "
                    "conflicts.";
    draft.working_tree_implication =
        "Resolved files are already staged. Git may create the next commit or update the "
        "branch, then either finish or stop at another conflict.";
    draft.rollback_plan.steps = {
        "Abort the " + op + " while it is in progress",
        "Restore the pre-continue checkpoint from Activity if a later result needs review"};
    draft.simulation_confidence = SimulationConfidence::Advisory;
    draft.simulation_limitations =
        "Git can encounter a later conflict only when it applies the next operation step.";
    // The risk differs by action: continue and abort are Caution, skip is Destructive.
    set_risk_and_scope(draft, RiskLevel::Caution);
    return Ok{};
  }
  // Skipping leaves a patch out of the result for good unless it is applied again, which is why
  // this block adds a warning and takes the highest risk level used among these rules.
  if (in.type == OperationType::OperationSkip) {
    draft.summary =
        "Skip the current rebase patch. That patch is not applied to the destination branch.";
    draft.working_tree_implication =
        "Git discards the current in-progress patch and moves to the next rebase step; it can "
        "stop again for another conflict.";
    draft.provider_policy_warnings.push_back(
        "Skipping does not delete the original commit object, but its changes will not appear "
        "in the rebased branch unless you apply them later.");
    draft.rollback_plan.steps = {"Abort the rebase to return to its starting branch state",
                                 "Restore the pre-skip checkpoint from Activity if needed"};
    draft.simulation_confidence = SimulationConfidence::Advisory;
    draft.simulation_limitations = "The next rebase patch can still conflict when Git applies it.";
    set_risk_and_scope(draft, RiskLevel::Destructive);
    return Ok{};
  }
  // A conflicted apply has no earlier branch state to return to, only an index and files to clear,
  // so it gets its own wording. An absent kind compares unequal and takes the general text.
  if (kind == git::InProgressKind::Apply) {
    draft.summary = "Abort the unresolved apply and restore HEAD/index with Git reset --merge.";
    draft.working_tree_implication =
        "Git removes the unmerged index entries and conflict-marker worktree state. The source "
        "stash remains available.";
  } else {
    draft.summary = "Abort the in-progress " + op +
                    " and return Git to the state before that operation began.";
    draft.working_tree_implication =
        "Git discards the in-progress conflict resolutions and restores the operation's pre-run "
        "worktree/index state.";
  }
  // Worked out for an abort alone, since continue and skip have returned by now. A failure here
  // ends the plan, so an abort is not previewed without its file lists.
  VNT_TRY(gitops::FilesTouched files, files_touched_by_abort(in.ctx, kind));
  draft.files_overwritten = std::move(files.overwritten);
  draft.files_deleted = std::move(files.deleted);
  draft.provider_policy_warnings.push_back(
      "Any edits made only to resolve the current conflict are discarded by Git's abort. The "
      "checkpoint preserves an app-recorded recovery point.");
  // Once an abort has run there is no operation left to abort, so the checkpoint is the one way
  // back that is offered.
  draft.rollback_plan.steps = {
      "Use the new checkpoint in Activity to restore the pre-abort state if you decide to "
      "revisit these resolutions"};
  draft.simulation_confidence = SimulationConfidence::High;
  set_risk_and_scope(draft, RiskLevel::Caution);
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
