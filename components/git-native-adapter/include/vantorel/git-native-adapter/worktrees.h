// The worktrees of a repository (the main one and the linked ones), each with the number of
// paths that have changes in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

// Reads `git worktree list --porcelain -z`. The first record is the main worktree. Never
// fails; a group without a "worktree" line gives no record.
std::vector<WorktreeInfo> parse_worktree_list(std::string_view output);

// The path of every "worktree " item of the same output, unchanged and in order (an empty
// path included): the registered worktrees as Git prints them, whatever the other lines say.
std::vector<std::string> parse_worktree_paths(std::string_view output);

// True when both paths have the same components (repeated separators, "." components and a
// trailing separator make no difference; ".." is not resolved).
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

namespace ops {

// The registered worktrees exactly as `worktree list --porcelain -z` prints them, the main
// one first: no path is corrected and no change is counted. A non-zero exit is an error.
Result<std::vector<WorktreeInfo>> list_worktrees(const GitContext& ctx);

// The paths of the same listing as parse_worktree_paths reads them.
Result<std::vector<std::string>> list_worktree_paths(const GitContext& ctx);

// The paths list_worktree_paths would give, where what the runs' guard already read of the
// repository proves there is no worktree but the main one (no linked worktree registered, the
// Git directory the top level's own ".git", no core.bare or core.worktree): that listing is
// then the top level alone. None wherever that cannot be established: the caller asks Git.
std::optional<std::vector<std::string>> main_worktree_alone(const GitContext& ctx);

// The worktrees in Git's order. Where Git names the Git directory as the main worktree, the
// top-level folder is listed instead. `dirtyFiles` comes from one status run per usable
// worktree; prunable worktrees, missing folders and folders without their ".git" keep 0, and
// so does a worktree whose count fails: its callers read no count, and the repository status,
// which shows them, fails instead. Only a failure of the listing itself is an error.
Result<std::vector<WorktreeInfo>> list_worktrees_with_changes(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
