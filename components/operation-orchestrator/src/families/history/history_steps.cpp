// Steps of the operations that bring commits onto the current branch (merge, rebase,
// cherry-pick, revert) and of the commands that act on an operation Git has stopped.
#include <string>

#include "families/history/history.h"
#include "vantorel/base/decimal.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

// Turns merge, rebase, cherry-pick and revert requests, and continue, skip or abort of a stopped
// operation, into a single Git command step each. The starting operations check their parameters
// against the repository first, so a bad ref or mainline is refused before a step exists. The
// in-progress path takes no target from the caller: it reads which operation the worktree is in,
// looks up the matching command or refusal text, and builds the step from that. Both paths end in
// one helper that sets how the step may be cancelled.
CommandStep history_step(std::vector<std::string> argv, std::string label,
                         CancellationBehavior cancellation) {
  CommandStep step = CommandStep::from_args(std::move(argv), std::move(label));
  step.cancellation = cancellation;
  return step;
}

// Shared by merge, cherry-pick, revert and bisect, none of which gets a skip command here.
constexpr std::string_view kSkipRefused =
    "skip is available only while a rebase or patch application is in progress";
constexpr std::string_view kBisectContinueRefused =
    "bisect has no generic continue command; mark the checked-out commit good or bad instead";
constexpr std::string_view kApplyContinueRefused =
    "an apply conflict has no Git continue command; resolve and stage each file, or abort the "
    "apply";

// The argv after the editor prefix and the label for one action on one kind; a refusal
// text when the kind has no such command.
struct InProgressCommand {
  std::vector<std::string> argv;
  std::string label;
  // Empty means the command may run; in_progress_step tests this before it uses argv. The view
  // points at string literals, so it stays valid after the struct is gone.
  std::string_view refusal;
};

InProgressCommand command_for(git::InProgressKind kind, InProgressAction action) {
  using Kind = git::InProgressKind;
  // Git's own command word and the label prefix of each kind that has continue/abort.
  auto verb = [&](std::string word, std::string prefix) -> InProgressCommand {
    // The label joins prefix and action, so a stopped cherry-pick that is continued gives
    // "cherry-pick --continue" with the label "cherry-pick-continue".
    switch (action) {
      case InProgressAction::Continue: return {{word, "--continue"}, prefix + "-continue", {}};
      case InProgressAction::Skip: return {{word, "--skip"}, prefix + "-skip", {}};
      case InProgressAction::Abort: return {{word, "--abort"}, prefix + "-abort", {}};
    }
    return {};
  };
  switch (kind) {
    case Kind::Merge:
    case Kind::CherryPick:
    case Kind::Revert: {
      // Refused before verb is called, so the Skip case in verb is reached only for rebase and am.
      if (action == InProgressAction::Skip) return {{}, {}, kSkipRefused};
      const std::string word = kind == Kind::Merge        ? "merge"
                               : kind == Kind::CherryPick ? "cherry-pick"
                                                          : "revert";
      return verb(word, word);
    }
    case Kind::Rebase: return verb("rebase", "rebase");
    case Kind::Am: return verb("am", "am");
    case Kind::Bisect:
      if (action == InProgressAction::Continue) return {{}, {}, kBisectContinueRefused};
      if (action == InProgressAction::Skip) return {{}, {}, kSkipRefused};
      // Bisect has no --abort; "bisect reset" ends the session and returns to the commit that was
      // checked out before it began.
      return {{"bisect", "reset"}, "bisect-abort", {}};
    case Kind::Apply:
      if (action != InProgressAction::Abort) return {{}, {}, kApplyContinueRefused};
      // Git has no abort for a conflicted apply, so the index is reset instead, which clears the
      // unmerged entries. Continue and skip share one refusal.
      return {{"reset", "--merge"}, "apply-abort", {}};
  }
  return {};
}

}  // namespace

Result<std::vector<CommandStep>> merge_steps(const git::GitContext& ctx,
                                             const ParameterMap& parameters) {
  VNT_TRY(auto ref, gitops::param_required(parameters, "ref"));
  // Only the check matters here; the resolved id is discarded. The step keeps the name as given,
  // which lets Git mention the branch in its default merge message.
  VNT_TRY_VOID(gitops::resolve_commit(ctx, ref));
  const bool no_ff = gitops::param_flag(parameters, "noFf");
  // --ff is spelled out rather than omitted, so a merge.ff setting in the user's configuration
  // cannot change the result.
  return std::vector<CommandStep>{
      history_step({"merge", no_ff ? "--no-ff" : "--ff", ref}, "merge",
               CancellationBehavior::SafeBeforeStart)};
}

Result<std::vector<CommandStep>> rebase_steps(const git::GitContext& ctx,
                                              const ParameterMap& parameters) {
  VNT_TRY(auto onto, gitops::param_required(parameters, "onto"));
  VNT_TRY_VOID(gitops::resolve_commit(ctx, onto));
  return std::vector<CommandStep>{
      history_step({"rebase", onto}, "rebase", CancellationBehavior::NonCancellable)};
}

// Returns the parent number to pass with -m, or nothing when none of the commits is a merge. A
// merge commit without a mainline and a mainline without a merge commit are both errors.
Result<std::optional<std::string>> validate_mainline(const git::GitContext& ctx,
                                                     const std::vector<std::string>& oids,
                                                     const ParameterMap& parameters) {
  const std::optional<std::string> mainline = gitops::param_optional(parameters, "mainline");
  // One parent number cannot fit several commits, and an empty list with a mainline is refused
  // here too.
  if (mainline && oids.size() != 1)
    return invalid_request_error(
        "mainline can be selected only when reverting or cherry-picking one merge commit");
  if (oids.empty()) return std::optional<std::string>();
  if (mainline) {
    VNT_TRY(auto parents, gitops::read_commit_parents(ctx, oids.front()));
    if (parents.size() <= 1)
      return invalid_request_error("mainline is valid only for a merge commit");
    const std::optional<uint64_t> number = text::parse_unsigned<uint64_t>(*mainline);
    if (!number) return invalid_request_error("mainline must be a positive parent number");
    // Parent numbers start at 1: for a merge of two parents, 1 and 2 pass while 0 and 3 are
    // refused.
    if (*number < 1 || *number > parents.size())
      return invalid_request_error("mainline must name one of this merge commit's " +
                                   std::to_string(parents.size()) + " parents");
    return mainline;
  }
  // Every commit is read before anything runs. Otherwise Git would stop at a merge in the middle
  // of the list with the earlier commits already applied.
  for (const std::string& oid : oids) {
    VNT_TRY(auto parents, gitops::read_commit_parents(ctx, oid));
    if (parents.size() > 1)
      return invalid_request_error(
          "reverting or cherry-picking a merge commit requires choosing its mainline parent");
  }
  return std::optional<std::string>();
}

Result<std::vector<CommandStep>> pick_steps(const git::GitContext& ctx, OperationType type,
                                            const ParameterMap& parameters) {
  VNT_TRY(auto oids, gitops::param_commit_list(parameters, "oids"));
  VNT_TRY(auto mainline, validate_mainline(ctx, oids, parameters));
  const bool revert = type == OperationType::Revert;
  // Revert can open an editor for its message, hence --no-edit; a plain cherry-pick reuses the
  // original message.
  std::vector<std::string> argv =
      revert ? std::vector<std::string>{"revert", "--no-edit"} : std::vector<std::string>{"cherry-pick"};
  if (mainline) argv.insert(argv.end(), {"-m", *mainline});
  // All ids go into one command in the order given, after the options. Reverting a merge against
  // its first parent becomes "revert --no-edit -m 1" followed by the id.
  argv.insert(argv.end(), oids.begin(), oids.end());
  return std::vector<CommandStep>{history_step(std::move(argv), revert ? "revert" : "cherry-pick",
                                           CancellationBehavior::SafeBeforeStart)};
}

Result<CommandStep> in_progress_step(const git::GitContext& ctx, InProgressAction action) {
  // A detection that failed cannot name the command to run; it is refused like nothing.
  auto kind = git::ops::read_worktree_status(ctx);
  if (!kind || !*kind)
    return invalid_request_error(
        "there is no merge, rebase, cherry-pick, revert, patch application, or bisect in "
        "progress");
  InProgressCommand command = command_for(**kind, action);
  if (!command.refusal.empty()) return invalid_request_error(std::string(command.refusal));
  std::vector<std::string> argv;
  // With "true" as the editor, Git accepts the prepared message unchanged instead of waiting for
  // input. The -c pair must come before the subcommand, so it is placed first: "-c
  // core.editor=true rebase --continue". Abort writes no message and goes without it.
  if (action != InProgressAction::Abort) argv = {"-c", "core.editor=true"};
  argv.insert(argv.end(), command.argv.begin(), command.argv.end());
  return history_step(std::move(argv), std::move(command.label), CancellationBehavior::NonCancellable);
}

Result<std::vector<CommandStep>> in_progress_steps(const git::GitContext& ctx,
                                                   OperationType type) {
  // Any type other than continue and skip is treated as abort, so callers must pass only the three
  // in-progress types.
  const InProgressAction action = type == OperationType::OperationContinue ? InProgressAction::Continue
                                  : type == OperationType::OperationSkip   ? InProgressAction::Skip
                                                                           : InProgressAction::Abort;
  VNT_TRY(auto step, in_progress_step(ctx, action));
  return std::vector<CommandStep>{std::move(step)};
}

}  // namespace vnt::orchestrator::commands
