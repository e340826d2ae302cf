// The worktree listing as the status completion reads it: with what the caller already knows
// of the repository and of the worktree whose status it has just captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git::detail {

// Distinct paths with any change in a status.
uint32_t changed_path_count(const RepositoryStatus& status);

struct KnownWorktree {
  const RepositoryLayout* layout = nullptr;  // of the context's repository
  // The captured status of the worktree at layout->top_level, counted instead of run again.
  // Asked for only when the listing reaches that worktree, so the capture may still be
  // running when the listing starts; nothing when the capture failed (or is not waited for:
  // see find_known_worktree).
  std::function<const RepositoryStatus*()> status;
};

// What a count Git could not make does to the listing.
enum class FailedCount { Error, LeaveZero };

// list_worktrees_with_changes, taking what `known` holds instead of asking Git again.
Result<std::vector<WorktreeInfo>> list_worktrees_counting(const GitContext& ctx,
                                                          const KnownWorktree& known,
                                                          FailedCount on_failed_count);

// The entry of `worktrees` that list_worktrees_counting counted from `known`'s status, for a
// caller that counts it once its capture is there; nothing when the listing holds none.
WorktreeInfo* find_known_worktree(const KnownWorktree& known, std::vector<WorktreeInfo>& worktrees);

}  // namespace vnt::git::detail
