// Probes of worktrees and submodules.
#include "vantorel/git-native-adapter/git-native-adapter.h"

#include <filesystem>
#include <system_error>

#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

// The given spellings are compared before the disk is asked, so two equal paths match even when
// nothing exists there. Only then are both resolved, which lets a symlink and its target count as
// the same folder. std::filesystem::canonical fails for a path that does not exist, and that reads
// as "not the same", never as an error.
bool same_path(std::string_view a, std::string_view b) {
  const std::filesystem::path first(a);
  const std::filesystem::path second(b);
  if (git::paths_equal(first, second)) return true;
  std::error_code ec;
  const auto canonical_first = std::filesystem::canonical(first, ec);
  if (ec) return false;
  const auto canonical_second = std::filesystem::canonical(second, ec);
  if (ec) return false;
  return git::paths_equal(canonical_first, canonical_second);
}

// An empty optional means the listing succeeded and no entry matched, while an error means the
// listing itself failed; callers must keep the two apart. The first match wins and is moved out of
// the local list, which is discarded anyway.
Result<std::optional<git::WorktreeInfo>> find_worktree(const git::GitContext& ctx,
                                                       std::string_view path) {
  // A listing that failed would read as a folder no worktree uses.
  VNT_TRY(std::vector<git::WorktreeInfo> worktrees, git::ops::list_worktrees_with_changes(ctx));
  for (git::WorktreeInfo& worktree : worktrees)
    if (same_path(worktree.path, path)) return std::optional<git::WorktreeInfo>(std::move(worktree));
  return std::optional<git::WorktreeInfo>();
}

Result<std::optional<std::string>> worktree_holding_branch(const git::GitContext& ctx,
                                                           std::string_view branch) {
  // A listing that failed would read as a branch no other worktree has checked out.
  VNT_TRY(const std::vector<git::WorktreeInfo> worktrees, git::ops::list_worktrees(ctx));
  // Without the current worktree's folder, the current worktree may be reported itself.
  std::optional<std::string> current;
  // A failed or empty answer is not passed on as an error: `current` just stays unset, and the
  // loop below then excludes no worktree.
  if (auto top = git::show_toplevel(ctx); top && !top->empty()) current = std::move(*top);
  // Entries are compared by full ref name, so "topic" is looked for as "refs/heads/topic". A
  // caller passes the short name; one that already starts with "refs/heads/" would get the prefix
  // twice and match nothing.
  const std::string ref = "refs/heads/" + std::string(branch);
  for (const git::WorktreeInfo& worktree : worktrees) {
    if (worktree.branch_ref != ref) continue;
    if (current && worktree.path == *current) continue;
    return std::optional<std::string>(worktree.path);
  }
  return std::optional<std::string>();
}

uint64_t count_prunable_worktrees(const std::vector<git::WorktreeInfo>& entries) {
  uint64_t count = 0;
  for (const git::WorktreeInfo& entry : entries)
    if (entry.prunable_reason) ++count;
  return count;
}

// Without a filter every dirty submodule is returned, in listing order. With one, the path must
// match exactly, and a filter that names a clean or unknown submodule gives an empty list, not an
// error.
std::vector<std::string> dirty_submodules(const std::vector<git::SubmoduleInfo>& entries,
                                          const std::optional<std::string>& filter) {
  std::vector<std::string> paths;
  for (const git::SubmoduleInfo& entry : entries)
    if (entry.dirty && (!filter || entry.path == *filter)) paths.push_back(entry.path);
  return paths;
}

}  // namespace vnt::orchestrator::gitops
