// The one table of operation types. Adding a type is one row here and its family's files.
#include "vantorel/operation-orchestrator/operation_traits.h"

#include <array>
#include <cstddef>

#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator {
namespace {

using T = OperationType;
using F = OperationFamily;
using K = CheckpointKind;
using C = ConflictStop;
using L = LeasedBranch;
using D = DeadlineClass;
using R = RehearsalStrategy;
using P = PostconditionGroup;

// In the order of `OperationType`, which the check below holds the table to.
constexpr std::array<OperationTraits, 57> kTraits = {{
    // type                      family          checkpoint  conflicts           lease        parameter  deadline    rehearsal         postconditions         HEAD
    {T::Commit,                  F::Commit,      K::ByRisk,  C::Never,           L::Current,  "",        D::Local,   R::Deterministic, P::Commit,             true},
    {T::Amend,                   F::Commit,      K::ByRisk,  C::Never,           L::Current,  "",        D::Local,   R::Deterministic, P::Commit,             true},
    {T::Stage,                   F::WorkingTree, K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Paths,              false},
    {T::Unstage,                 F::WorkingTree, K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Paths,              false},
    {T::Discard,                 F::WorkingTree, K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Discard,       P::Paths,              false},
    {T::Checkout,                F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::SwitchBranch,            F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::BranchCheckoutRemote,    F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::BranchCreate,            F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::BranchDelete,            F::Branches,    K::ByRisk,  C::Never,           L::Named,    "name",    D::Local,   R::Refresh,       P::None,               true},
    // The branch whose line of work a rename would take away from its session.
    {T::BranchRename,            F::Branches,    K::ByRisk,  C::Never,           L::Named,    "oldName", D::Local,   R::Deterministic, P::None,               true},
    {T::BranchSetUpstream,       F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::BranchTracking,     false},
    {T::BranchUnsetUpstream,     F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::BranchTracking,     false},
    {T::LostWorkRecover,         F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::LostWorkRecover,    false},
    {T::TagCreate,               F::Branches,    K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::TagDelete,               F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::Fetch,                   F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Network, R::Deterministic, P::None,               false},
    {T::Pull,                    F::Sync,        K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Network, R::Pull,          P::None,               true},
    {T::Push,                    F::Sync,        K::ByRisk,  C::Never,           L::Pushed,   "",        D::Network, R::Push,          P::Push,               true},
    {T::ForcePush,               F::Sync,        K::ByRisk,  C::Never,           L::Pushed,   "",        D::Network, R::Push,          P::Push,               true},
    {T::RemoteAdd,               F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::RemoteConfig,       false},
    {T::RemoteRename,            F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::RemoteConfig,       false},
    {T::RemoteSetUrl,            F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::RemoteConfig,       false},
    {T::RemoteRemove,            F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::RemoteConfig,       false},
    {T::RemotePrune,             F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Network, R::Deterministic, P::RemoteConfig,       false},
    {T::RemoteBranchDelete,      F::Sync,        K::ByRisk,  C::Never,           L::None,     "",        D::Network, R::Deterministic, P::RemoteBranchDelete, false},
    {T::Merge,                   F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::Merge,         P::None,               true},
    {T::Rebase,                  F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::Rebase,        P::None,               true},
    {T::InteractiveRebase,       F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::Rebase,        P::None,               true},
    {T::CherryPick,              F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::CherryPick,    P::None,               true},
    {T::Revert,                  F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::Revert,        P::None,               true},
    {T::OperationContinue,       F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::Deterministic, P::None,               true},
    {T::OperationSkip,           F::History,     K::ByRisk,  C::WhileInProgress, L::Current,  "",        D::Local,   R::Deterministic, P::None,               true},
    {T::OperationAbort,          F::History,     K::ByRisk,  C::Never,           L::Current,  "",        D::Local,   R::Deterministic, P::None,               true},
    {T::Reset,                   F::WorkingTree, K::ByRisk,  C::Never,           L::Current,  "",        D::Local,   R::Reset,         P::None,               true},
    {T::Restore,                 F::WorkingTree, K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Discard,       P::None,               true},
    {T::Clean,                   F::WorkingTree, K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Refresh,       P::None,               true},
    {T::StashCreate,             F::Stash,       K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Stash,              true},
    {T::StashApply,              F::Stash,       K::ByRisk,  C::WhenConflicted,  L::None,     "",        D::Local,   R::Deterministic, P::Stash,              true},
    {T::StashBranch,             F::Stash,       K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Stash,              true},
    {T::StashDrop,               F::Stash,       K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Stash,              true},
    {T::StashClear,              F::Stash,       K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Stash,              true},
    {T::WorktreeCreate,          F::Worktrees,   K::ByRisk,  C::Never,           L::None,     "",        D::Network, R::Deterministic, P::Worktree,           true},
    {T::WorktreeRemove,          F::Worktrees,   K::Never,   C::Never,           L::None,     "",        D::Local,   R::Refresh,       P::Worktree,           true},
    {T::WorktreeLock,            F::Worktrees,   K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Worktree,           true},
    {T::WorktreeUnlock,          F::Worktrees,   K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Worktree,           true},
    {T::WorktreePrune,           F::Worktrees,   K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::Worktree,           true},
    {T::SubmoduleUpdate,         F::Worktrees,   K::Never,   C::Never,           L::None,     "",        D::Network, R::Deterministic, P::SubmoduleUpdate,    true},
    {T::LfsFetch,                F::Worktrees,   K::Never,   C::Never,           L::None,     "",        D::Network, R::CopyPreview,   P::LfsFetch,           true},
    {T::CapsuleCreate,           F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::CapsuleRestore,          F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::Repair,                  F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::Maintenance,             F::Worktrees,   K::ByRisk,  C::Never,           L::None,     "",        D::Network, R::Deterministic, P::None,               true},
    {T::AgentSession,            F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::ChangeSetSync,           F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::Clone,                   F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
    {T::Init,                    F::None,        K::ByRisk,  C::Never,           L::None,     "",        D::Local,   R::Deterministic, P::None,               true},
}};

// Proves that a type's numeric value can serve as its row index. Commit must be 0, Amend 1, Stage
// 2, and so on. If the Stage and Unstage rows changed places, index 2 would hold a type with value
// 3 and the result would be false.
constexpr bool rows_in_type_order() {
  // A row missing from the middle is caught here even though the array size is fixed at 57,
  // because each later row moves up one place. Without the Discard row, Checkout (value 5) would
  // sit at index 4. A row entered twice shifts the others the opposite way and fails in the same
  // manner.
  for (std::size_t i = 0; i < kTraits.size(); ++i)
    if (static_cast<std::size_t>(kTraits[i].type) != i) return false;
  // The loop sees only the rows that exist, so this ties the table's end to the enumeration's:
  // Init is 56, and 56 + 1 equals the 57 rows. Init is taken to be the last enumerator, so a type
  // appended after it has to take its place in this line, together with a new row and a larger
  // array size.
  return static_cast<std::size_t>(T::Init) + 1 == kTraits.size();
}
// Evaluated while compiling, so a misplaced row stops the build instead of giving one operation
// the traits of another at run time. Only the type column is checked. Family, checkpoint,
// conflict, lease, deadline, rehearsal and postcondition values compile in any valid combination,
// so a new or edited row has to be checked by hand against what the operation does.
static_assert(rows_in_type_order(), "one row per operation type, in the enumeration's order");

}  // namespace

// The row is found by index, without a search. For example, Pull has value 17 and gets the
// eighteenth row: Sync family, conflicts WhileInProgress, lease on the Current branch, Network
// deadline. The reference points into a constant table with static storage, so callers may keep it
// for as long as the program runs.
const OperationTraits& operation_traits(OperationType type) {
  // The subscript has no bounds check and there is no fallback row. The argument must be a
  // declared enumerator, 0 to 56; a number read from storage or a message has to be validated
  // before it is cast to OperationType.
  return kTraits[static_cast<std::size_t>(type)];
}

// Turns the class in a row's deadline column into the limit the Git adapter works with. The class
// belongs to the row and not to the family: in the Sync family, Fetch is Network while RemoteAdd
// is Local, and in the Worktrees family, WorktreeCreate is Network while WorktreeLock is Local.
git::Deadline deadline_of(DeadlineClass deadline) {
  // Anything other than Network gets the default deadline. A further DeadlineClass value would
  // compile without a warning here and silently share the Local limit, so it needs its own case in
  // this expression.
  return deadline == DeadlineClass::Network ? git::kNetworkDeadline : git::kDefaultDeadline;
}

}  // namespace vnt::orchestrator
