// Linked worktrees, submodules and Git LFS objects after the operation that manages them.
#include <algorithm>

#include "families/worktrees/worktrees.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {
namespace {

// Not registered, proven by a listing that was read: a failed listing proves nothing.
bool worktree_proven_absent(const git::GitContext& ctx, const std::string& path) {
  auto listed = git::ops::list_worktrees_with_changes(ctx);
  if (!listed) return false;
  // Paths are compared through gitops::same_path, not as plain strings. A listing that was read
  // but has no entries counts as proof of absence.
  return std::none_of(listed->begin(), listed->end(), [&](const git::WorktreeInfo& worktree) {
    return gitops::same_path(worktree.path, path);
  });
}

}  // namespace

bool submodules_deinitialized(bool listing_failed,
                              const std::vector<git::SubmoduleInfo>& entries,
                              const std::optional<std::string>& path) {
  if (listing_failed) return false;
  if (path) {
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const git::SubmoduleInfo& e) { return e.path == *path; });
    // A path with no entry fails the check: de-initializing leaves the submodule recorded in the
    // superproject, so it should still be listed, only not initialized.
    return entry != entries.end() && !entry->initialized;
  }
  // none_of is true for an empty range, so without this line a listing with no submodules would
  // pass as all de-initialized.
  if (entries.empty()) return false;
  return std::none_of(entries.begin(), entries.end(),
                      [](const git::SubmoduleInfo& e) { return e.initialized; });
}

void check_worktree(CheckRun& run) {
  // A missing or unreadable path becomes an empty folder instead of ending the check, because the
  // prune arm at the bottom needs no path.
  const std::string folder =
      commands::worktree_folder_param(run.operation.input_parameters).value_or(std::string());
  const std::string path = path_byte_form(folder);  // as the texts show it
  switch (run.operation.type) {
    case OperationType::WorktreeCreate: {
      const std::string branch = run.raw_or_empty("branch");
      const auto listed = gitops::find_worktree(run.ctx, folder);
      // Two levels are tested: the listing was read, and it contained the folder. Failing either
      // one fails the check.
      const bool found = listed && listed->has_value();
      if (run.flag("createBranch")) {
        // The full "refs/heads/" name is resolved so that a tag of the same name cannot stand in
        // for the new branch.
        run.add("Linked worktree \"" + path + "\" and branch \"" + branch + "\" were created",
                found && read_value(gitops::rev_parse_verify(run.ctx, "refs/heads/" + branch)));
      } else {
        run.add("Linked worktree \"" + path + "\" is registered for branch \"" + branch + "\"",
                found);
      }
      return;
    }
    case OperationType::WorktreeRemove:
      // Not written as a negated find_worktree, since a listing error would then read as a
      // successful removal.
      run.add("Linked worktree \"" + path + "\" is no longer registered",
              worktree_proven_absent(run.ctx, folder));
      return;
    case OperationType::WorktreeLock:
    case OperationType::WorktreeUnlock: {
      const bool lock = run.operation.type == OperationType::WorktreeLock;
      const auto worktree = gitops::find_worktree(run.ctx, folder);
      // One comparison serves both types: after an unlock, lock is false, so the check passes only
      // for a registered worktree whose locked flag is false.
      run.add("Linked worktree \"" + path + "\" is " + (lock ? "locked" : "unlocked"),
              worktree && *worktree && (*worktree)->locked == lock);
      return;
    }
    // Reached by every type not named above, which is how a prune is checked: one remaining
    // prunable record is enough to fail.
    default: {
      auto listed = git::ops::list_worktrees_with_changes(run.ctx);
      run.add("Git worktree metadata is readable and has no remaining prunable entries",
              listed && gitops::count_prunable_worktrees(*listed) == 0);
      return;
    }
  }
}

void check_submodule_update(CheckRun& run) {
  const std::optional<std::string> action = run.trimmed("action");
  // Other actions, and an absent one, add no check to the run.
  if (action != "deinit") return;
  const std::optional<std::string> path =
      commands::submodule_path_param(run.operation.input_parameters).value_or(std::nullopt);
  auto listed = git::ops::list_submodules(run.ctx);
  // The failure travels as a flag beside an empty list, which keeps the decision in a function
  // that needs no repository.
  const bool holds = submodules_deinitialized(
      !listed, listed ? *listed : std::vector<git::SubmoduleInfo>{}, path);
  run.add(path ? "Submodule checkout \"" + path_byte_form(*path) +
                     "\" is de-initialized and no longer has an active worktree"
               : "Every configured submodule is de-initialized and no longer has an active "
                 "worktree",
          holds);
}

void check_lfs_fetch(CheckRun& run) {
  auto lfs = git::ops::lfs_status(run.ctx);
  if (!lfs) {
    run.add("Git LFS local object status could not be verified after the fetch: " +
                lfs.error().fmt_display(),
            false);
    return;
  }
  // Tested before the count, so that zero missing objects cannot pass while LFS is unavailable.
  if (!lfs->enabled) {
    run.add("Git LFS remains unavailable after the fetch operation", false);
    return;
  }
  run.add("All requested Git LFS objects are stored locally (" +
              std::to_string(lfs->missing_local) + " missing)",
          lfs->missing_local == 0);
}

}  // namespace vnt::orchestrator::exec::checks
