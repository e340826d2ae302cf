/*
 * Lists the stashes with their details, then adds changed-file counts from a single log run over
 * all their ids. Counts are matched back to entries by commit id, and a stash with a third parent
 * has that commit's files counted as well.
 */
#include <string>
#include <vector>

#include "status_support.h"
#include "vantorel/base/text.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {

Result<std::vector<StashEntry>> list_stashes(const GitContext& ctx) {
  VNT_TRY(GitOutput listed,
          run_git(ctx, {"stash", "list", "--format=%gd%x1f%H%x1f%P%x1f%gs%x1f%cI"},
                  pinned_read_options()));
  std::vector<StashEntry> entries = parse_stash_entries(text::lossy_utf8(listed.stdout_bytes));

  // A stash is a merge commit, so its files are taken against the first parent, the commit it was
  // made on.
  std::vector<std::string> args = {"log", "--no-walk", "--diff-merges=first-parent",
                                   "--name-only", "--format=%x00%H %P", "--end-of-options"};
  const std::size_t fixed_args = args.size();
  for (const StashEntry& entry : entries) {
    if (is_full_object_id(entry.oid)) args.push_back(entry.oid);
  }
  // Without any id, git log would fall back to HEAD and report a commit that is no stash.
  if (args.size() == fixed_args) return entries;

  // The counts are a nicety: without them the stashes are still listed.
  auto files = run_git(ctx, args, RunOptions{});
  if (!files) return entries;
  const auto counts = parse_stash_file_counts(text::lossy_utf8(files->stdout_bytes));
  for (StashEntry& entry : entries) {
    auto found = counts.find(entry.oid);
    if (found == counts.end()) continue;
    entry.changed_files = found->second.files;
    if (!found->second.third_parent) continue;
    entry.includes_untracked = true;
    VNT_TRY(std::vector<DiffstatEntry> untracked,
            commit_tree_changes(ctx, *found->second.third_parent, false));
    // Three tracked files and two untracked ones give 5.
    entry.changed_files += static_cast<uint32_t>(untracked.size());
  }
  return entries;
}

}  // namespace vnt::git::ops
