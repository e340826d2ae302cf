// Which family's group of checks an operation type gets, and the reads every group trusts.
#include <algorithm>

#include "exec/postcondition_checks.h"
#include "families/branches/branches.h"
#include "families/commit/commit.h"
#include "families/stash/stash.h"
#include "families/sync/sync.h"
#include "families/working_tree/working_tree.h"
#include "families/worktrees/worktrees.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/operation_traits.h"

namespace vnt::orchestrator::exec::checks {
namespace {

}  // namespace

// Routes an operation to the group of postcondition checks its type calls for, and supplies the
// cautious reads such checks need. The predicates claim an absence only from a read that
// succeeded, so a Git failure is never taken for proof that something is gone. Turning a read into
// a plain optional is different: a failure and a missing value both come out empty, so the result
// can show a presence but not an absence.
std::optional<std::string> read_value(const Result<std::optional<std::string>>& read) {
  if (!read) return std::nullopt;
  return *read;
}

// A failed read and a false answer look the same here, so a false result proves nothing by itself.
bool read_true(const Result<bool>& read) { return read && *read; }

bool ref_proven_absent(const git::GitContext& ctx, std::string_view revision) {
  const auto read = gitops::rev_parse_verify(ctx, revision);
  // Two layers are tested: the outer one says that the lookup worked, the inner one that it found
  // no such revision.
  return read && !read->has_value();
}

bool remote_proven_absent(const git::GitContext& ctx, std::string_view name) {
  const auto read = gitops::remote_exists(ctx, name);
  return read && !*read;
}

// Takes the short name: "main" looks up "branch.main.merge". Only that key decides, so a leftover
// ".remote" setting does not count as an upstream.
bool upstream_proven_absent(const git::GitContext& ctx, std::string_view branch) {
  git::ConfigAccess local;
  // Restricts the lookup to the repository's own configuration, so a value from the user's global
  // file plays no part.
  local.scope = "--local";
  const auto merge = git::ops::config_get(ctx, "branch." + std::string(branch) + ".merge", local);
  return merge && !merge->has_value();
}

bool stash_proven_without(const git::GitContext& ctx, std::string_view id) {
  const auto listing = git::ops::list_stash_ids(ctx);
  // A listing that was cut short may lack the id merely because it ended early, so it cannot prove
  // the stash gone.
  if (!listing || listing->cut_short) return false;
  return std::find(listing->ids.begin(), listing->ids.end(), id) == listing->ids.end();
}

void check_group(CheckRun& run) {
  // A type in the None group returns without running a check, leaving the run as it was.
  switch (operation_traits(run.operation.type).postconditions) {
    case PostconditionGroup::Commit: return check_commit(run);
    case PostconditionGroup::Paths: return check_paths(run);
    case PostconditionGroup::BranchTracking: return check_branch_tracking(run);
    case PostconditionGroup::LostWorkRecover: return check_lost_work_recover(run);
    case PostconditionGroup::Push: return check_push(run);
    case PostconditionGroup::RemoteConfig: return check_remote_config(run);
    case PostconditionGroup::RemoteBranchDelete: return check_remote_branch_delete(run);
    case PostconditionGroup::Stash: return check_stash(run);
    case PostconditionGroup::Worktree: return check_worktree(run);
    case PostconditionGroup::SubmoduleUpdate: return check_submodule_update(run);
    case PostconditionGroup::LfsFetch: return check_lfs_fetch(run);
    case PostconditionGroup::None: return;
  }
}

}  // namespace vnt::orchestrator::exec::checks
