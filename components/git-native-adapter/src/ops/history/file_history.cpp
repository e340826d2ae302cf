#include <algorithm>

#include "ops/history/commit_runs.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/paths.h"

namespace vnt::git::ops {

Result<std::vector<CommitSummary>> file_history(const GitContext& ctx, std::string_view path,
                                                uint32_t limit) {
  VNT_TRY(std::string rel, normalize_repo_relative_path(path));
  const uint32_t count = std::clamp<uint32_t>(limit, 1, kFileHistoryMaxCount);
  RunOptions options;
  options.literal_pathspecs = true;  // a file name is a name, never a pattern
  detail::ListingRead read;
  read.expected = count;
  read.unborn_head_is_empty = true;
  read.followed_path = rel;
  // The name-status listing of the followed file tells its path in each commit.
  return detail::run_commit_listing(
      ctx,
      {"log", "--topo-order", "--follow", "--name-status", "-z", "-n", std::to_string(count),
       "--decorate=full", detail::commit_format_argument(), "--", rel},
      options, std::move(read));
}

}  // namespace vnt::git::ops
