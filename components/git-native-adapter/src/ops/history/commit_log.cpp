#include <algorithm>

#include "ops/history/commit_runs.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git::ops {
namespace {

// Room reserved up front for a page; a larger page grows as it is read.
constexpr std::size_t kReservedRecords = 10000;

}  // namespace

Result<std::vector<CommitSummary>> commit_log(const GitContext& ctx, uint32_t skip,
                                              uint32_t max_count) {
  std::vector<std::string> args = {"log",    "--topo-order",     "--branches",
                                   "--remotes", "--tags",        "--decorate=full",
                                   detail::commit_format_argument()};
  detail::ListingRead read;
  read.unborn_head_is_empty = true;
  if (max_count > 0) {
    const uint32_t count = std::min(max_count, kCommitLogMaxCount);
    args.push_back("-n");
    args.push_back(std::to_string(count));
    read.expected = std::min<std::size_t>(count, kReservedRecords);
  }
  if (skip > 0) args.push_back("--skip=" + std::to_string(skip));
  // On an unborn branch (a new orphan branch beside others) HEAD names nothing, and the
  // history is that of the other refs, as `git log --branches --remotes --tags` gives it.
  read.unborn_head_args = args;
  read.unborn_head_args->push_back("--");
  // HEAD too, so commits made on a detached HEAD are part of the history; "--" keeps a file
  // named HEAD from making the revision ambiguous.
  args.push_back("HEAD");
  args.push_back("--");
  return detail::run_commit_listing(ctx, args, {}, std::move(read));
}

}  // namespace vnt::git::ops
