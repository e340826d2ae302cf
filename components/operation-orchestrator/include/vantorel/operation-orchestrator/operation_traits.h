// What the orchestrator and the rehearsal need to know about an operation type, in one row
// per type: which family builds and checks it, whether it is checkpointed, whether Git may
// stop it for conflicts, which branch an agent session's lease guards, how long its Git
// children may run, how it is rehearsed and which postconditions prove it.
#pragma once

#include <string_view>

#include "vantorel/git-native-adapter/context.h"
#include "vantorel/operation-journal/operation_model.h"

namespace vnt::orchestrator {

// The folder whose plan rules, step arms and checks carry the type. `None`: the engine does
// not plan or run it yet.
enum class OperationFamily { None, Commit, WorkingTree, Branches, Sync, History, Stash, Worktrees };

// `ByRisk`: a light checkpoint for a "caution" plan, a standard one for a "destructive" one.
// `Never`: the type changes what a checkpoint could not put back, so it gets none.
enum class CheckpointKind { ByRisk, Never };

// When a failed step means Git stopped for the user to resolve conflicts: never, when the
// working tree shows conflicted paths, or when Git reports an operation in progress.
enum class ConflictStop { Never, WhenConflicted, WhileInProgress };

// The branch an agent session's lease guards: none, the current branch, the pushed branch
// ("ref", else the current branch) or the branch named by the row's parameter.
enum class LeasedBranch { None, Current, Pushed, Named };

// `Network`: the type's steps talk to a remote or do long local work.
enum class DeadlineClass { Local, Network };

// How the rehearsal treats the type. `Deterministic`: the plan itself is exact; `Refresh`: the
// exact commands are rebuilt; `CopyPreview`: the plan is shown as it is, with no confidence
// added; the rest replay the operation in a scratch copy.
enum class RehearsalStrategy {
  Deterministic,
  Refresh,
  CopyPreview,
  Discard,
  Pull,
  Push,
  Merge,
  Rebase,
  CherryPick,
  Revert,
  Reset,
};

// The group of checks that proves the type reached what it promised, beyond the checks every
// operation gets.
enum class PostconditionGroup {
  None,
  Commit,
  Paths,
  BranchTracking,
  LostWorkRecover,
  Push,
  RemoteConfig,
  RemoteBranchDelete,
  Stash,
  Worktree,
  SubmoduleUpdate,
  LfsFetch,
};

struct OperationTraits {
  OperationType type;
  OperationFamily family;
  CheckpointKind checkpoint;
  ConflictStop conflicts;
  LeasedBranch leased_branch;
  // The parameter naming the leased branch when `leased_branch` is `Named`; empty otherwise.
  std::string_view leased_parameter;
  DeadlineClass deadline;
  RehearsalStrategy rehearsal;
  PostconditionGroup postconditions;
  // False for types that leave HEAD alone and may run on a branch without commits.
  bool checks_head;
};

// The row of `type`; every type has one.
const OperationTraits& operation_traits(OperationType type);

// 300 s for the network class, 30 s for the local one.
git::Deadline deadline_of(DeadlineClass deadline);

}  // namespace vnt::orchestrator
