#include <algorithm>

#include "commit_runs.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git::ops {

Result<std::vector<CommitSummary>> commit_log(const GitContext& ctx, uint32_t skip,
                                              uint32_t max_count) {
  VNT_TRY(auto head, detail::head_commit(ctx));
  if (!head) return std::vector<CommitSummary>();

  std::vector<std::string> args = {"log",    "--topo-order",     "--branches",
                                   "--remotes", "--tags",        "--decorate=short",
                                   detail::commit_format_argument()};
  if (max_count > 0) {
    args.push_back("-n");
    args.push_back(std::to_string(std::min(max_count, kCommitLogMaxCount)));
  }
  if (skip > 0) args.push_back("--skip=" + std::to_string(skip));
  // HEAD too, so commits made on a detached HEAD are part of the history; "--" keeps a file
  // named HEAD from making the revision ambiguous.
  args.push_back("HEAD");
  args.push_back("--");
  return detail::run_commit_listing(ctx, args);
}

}  // namespace vnt::git::ops
