#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "ops/worktrees/worktree_counts.h"
#include "status_support.h"
#include "cli/cli.h"
#include "vantorel/git-domain/path_bytes.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/worktrees.h"

namespace vnt::git::ops {
namespace {

namespace fs = std::filesystem;

// Some layouts (a separate Git directory) make Git name the Git directory as the main
// worktree; the folder the user works in is the top level.
void correct_main_path(const GitContext& ctx, const RepositoryLayout* known,
                       std::vector<WorktreeInfo>& worktrees) {
  if (worktrees.empty()) return;
  std::optional<RepositoryLayout> layout;
  if (known) {
    layout = *known;
  } else if (auto probed = probe_repository_layout(ctx)) {
    layout = std::move(*probed);
  }
  if (!layout || !layout->top_level) return;
  std::error_code ec;
  fs::path printed(worktrees.front().path);
  fs::path canonical = fs::canonical(printed, ec);
  if (ec) canonical = printed;
  if (!paths_equal(canonical, layout->git_dir) ||
      paths_equal(*layout->top_level, layout->git_dir)) {
    return;
  }
  WorktreeInfo& main = worktrees.front();
  main.path = layout->top_level->string();
  main.id = path_byte_form(main.path);
  main.raw_path = byte_form_where_needed(main.path);
}

// Distinct paths with any change. A status Git could not give is an error: the worktree's
// changes are unknown, and 0 would show it clean.
Result<uint32_t> count_changed_paths(const GitContext& ctx, const fs::path& folder) {
  GitContext inner{ctx.git_executable, folder, false};
  VNT_TRY(GitOutput out, status_porcelain_v2(inner, false));
  return detail::changed_path_count(parse_porcelain_v2_status(out.stdout_bytes));
}

bool is_known_worktree(const detail::KnownWorktree& known, const fs::path& folder) {
  if (!known.status || !known.layout || !known.layout->top_level) return false;
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return !ec && paths_equal(canonical, *known.layout->top_level);
}

}  // namespace

}  // namespace vnt::git::ops

namespace vnt::git::detail {

namespace fs = std::filesystem;

namespace {

// A worktree the listing counts: registered as present, with its folder there.
bool is_present(const WorktreeInfo& worktree) {
  std::error_code ec;
  return !worktree.prunable_reason && fs::is_directory(fs::path(worktree.path), ec);
}

}  // namespace

uint32_t changed_path_count(const RepositoryStatus& status) {
  std::unordered_set<std::string_view> paths;
  for (const auto* list :
       {&status.staged, &status.unstaged, &status.untracked, &status.conflicted}) {
    for (const StatusEntry& entry : *list) paths.insert(entry.path);
  }
  constexpr std::size_t kMax = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::min(paths.size(), kMax));
}

Result<std::vector<WorktreeInfo>> list_worktrees_counting(const GitContext& ctx,
                                                          const KnownWorktree& known,
                                                          FailedCount on_failed_count) {
  VNT_TRY(std::vector<WorktreeInfo> worktrees, ops::list_worktrees(ctx));
  ops::correct_main_path(ctx, known.layout, worktrees);
  for (WorktreeInfo& worktree : worktrees) {
    if (!is_present(worktree)) continue;
    fs::path folder(worktree.path);
    if (ops::is_known_worktree(known, folder)) {
      // Without a capture the whole answer fails with the capture's error and this listing
      // is dropped, so asking Git again would only make that error wait.
      const RepositoryStatus* captured = known.status();
      worktree.dirty_files = captured ? changed_path_count(*captured) : 0;
      continue;
    }
    // A bare main repository, or a locked worktree on a drive that is not mounted.
    if (!status_support::holds_checkout(folder)) continue;
    auto counted = ops::count_changed_paths(ctx, folder);
    if (counted) {
      worktree.dirty_files = *counted;
    } else if (on_failed_count == FailedCount::Error) {
      return std::move(counted).error();
    }
  }
  return worktrees;
}

WorktreeInfo* find_known_worktree(const KnownWorktree& known, std::vector<WorktreeInfo>& worktrees) {
  for (WorktreeInfo& worktree : worktrees) {
    if (is_present(worktree) && ops::is_known_worktree(known, fs::path(worktree.path)))
      return &worktree;
  }
  return nullptr;
}

}  // namespace vnt::git::detail

namespace vnt::git::ops {

namespace {

Result<GitOutput> worktree_listing(const GitContext& ctx) {
  return run_git(ctx, {"worktree", "list", "--porcelain", "-z"}, pinned_read_options());
}

}  // namespace

Result<std::vector<WorktreeInfo>> list_worktrees(const GitContext& ctx) {
  VNT_TRY(GitOutput out, worktree_listing(ctx));
  return parse_worktree_list(out.stdout_bytes);
}

Result<std::vector<std::string>> list_worktree_paths(const GitContext& ctx) {
  VNT_TRY(GitOutput out, worktree_listing(ctx));
  return parse_worktree_paths(out.stdout_bytes);
}

// Its callers look worktrees up by folder, lock and prune state, and read no count; one that
// read a failed listing as "not registered" would lose the very error a count gives.
Result<std::vector<WorktreeInfo>> list_worktrees_with_changes(const GitContext& ctx) {
  return detail::list_worktrees_counting(ctx, {}, detail::FailedCount::LeaveZero);
}

}  // namespace vnt::git::ops
