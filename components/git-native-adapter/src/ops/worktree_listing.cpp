/*
 * Lists a repository's worktrees and records how many distinct paths each has changed. One Git run
 * gives the entries, and the first is corrected where Git printed the Git directory. Then a status
 * runs in each entry's folder that is present and not prunable. The correction comes before the
 * counting because the counts run in whatever path the entry holds.
 */
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/worktrees.h"

namespace vnt::git::ops {
namespace {

namespace fs = std::filesystem;

// Some layouts (a separate Git directory) make Git name the Git directory as the main
// worktree; the folder the user works in is the top level.
void correct_main_path(const GitContext& ctx, std::vector<WorktreeInfo>& worktrees) {
  if (worktrees.empty()) return;
  auto layout = probe_repository_layout(ctx);
  if (!layout || !layout->top_level) return;
  std::error_code ec;
  fs::path printed(worktrees.front().path);
  fs::path canonical = fs::canonical(printed, ec);
  // A path that cannot be resolved, such as a missing folder, is compared as Git printed it.
  if (ec) canonical = printed;
  // Only an entry that is the Git directory itself is replaced: with Git directory /data/r.git and
  // top level /work/r, a printed /data/r.git becomes /work/r, while a printed /work/r stays.
  if (!paths_equal(canonical, layout->git_dir) ||
      paths_equal(*layout->top_level, layout->git_dir)) {
    return;
  }
  worktrees.front().path = text::lossy_utf8(layout->top_level->string());
  worktrees.front().id = worktrees.front().path;
}

// Distinct paths with any change; nothing when the worktree cannot be read.
std::optional<uint32_t> count_changed_paths(const GitContext& ctx, const fs::path& folder) {
  GitContext inner{ctx.git_executable, folder, false};
  auto out = status_porcelain_v2(inner, false);
  if (!out) return std::nullopt;
  RepositoryStatus status = parse_porcelain_v2_status(out->stdout_bytes);
  // The views point into `status`, which must outlive the set. A path in both the staged and
  // unstaged lists counts once.
  std::unordered_set<std::string_view> paths;
  for (const auto* list :
       {&status.staged, &status.unstaged, &status.untracked, &status.conflicted}) {
    for (const StatusEntry& entry : *list) paths.insert(entry.path);
  }
  constexpr std::size_t kMax = std::numeric_limits<uint32_t>::max();
  // Clamped before the cast, so a huge count cannot wrap to a small one.
  return static_cast<uint32_t>(std::min(paths.size(), kMax));
}

}  // namespace

Result<std::vector<WorktreeInfo>> list_worktrees_with_changes(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"worktree", "list", "--porcelain", "-z"}, RunOptions{}));
  std::vector<WorktreeInfo> worktrees = parse_worktree_list(out.stdout_bytes);
  correct_main_path(ctx, worktrees);
  for (WorktreeInfo& worktree : worktrees) {
    if (worktree.prunable_reason) continue;
    std::error_code ec;
    fs::path folder(worktree.path);
    if (!fs::is_directory(folder, ec)) continue;
    worktree.dirty_files = count_changed_paths(ctx, folder).value_or(0);
  }
  return worktrees;
}

}  // namespace vnt::git::ops
