/*
 * Lists the commits that changed one file, following it across renames, with a single git log run
 * whose output the shared commit listing code handles.
 */
#include <algorithm>

#include "commit_runs.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/paths.h"

namespace vnt::git::ops {

Result<std::vector<CommitSummary>> file_history(const GitContext& ctx, std::string_view path,
                                                uint32_t limit) {
  VNT_TRY(std::string rel, normalize_repo_relative_path(path));
  VNT_TRY(auto head, detail::head_commit(ctx));
  // In a repository without commits git log would fail, so the history is simply empty.
  if (!head) return std::vector<CommitSummary>();

  // A limit of 0 becomes 1, and one above the maximum is lowered to it without an error.
  const uint32_t count = std::clamp<uint32_t>(limit, 1, kFileHistoryMaxCount);
  RunOptions options;
  options.literal_pathspecs = true;  // a file name is a name, never a pattern
  return detail::run_commit_listing(ctx,
                                    {"log", "--topo-order", "--follow", "-n",
                                     std::to_string(count), "--decorate=short",
                                     detail::commit_format_argument(), "--", rel},
                                    options);
}

}  // namespace vnt::git::ops
