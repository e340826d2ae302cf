// Git LFS runs of a clone: whether it answers, its pull and its check of the objects.
#include "vantorel/git-native-adapter/clone.h"

#include "cli/cli.h"

namespace vnt::git::ops {

Result<bool> lfs_answers(const GitContext& ctx, const RunOptions& options) {
  RunOptions run = options;
  run.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"lfs", "version"}, run));
  return out.exit_code == 0;
}

Result<void> lfs_pull(const GitContext& ctx, const std::atomic<bool>* cancel,
                      const ProgressCallback& on_progress) {
  VNT_TRY_VOID(run_git_streaming(ctx, {"lfs", "pull"}, kNetworkDeadline, {}, cancel, on_progress));
  return Ok{};
}

Result<void> lfs_verify_objects(const GitContext& ctx, const std::atomic<bool>* cancel,
                                const ProgressCallback& on_progress) {
  VNT_TRY_VOID(run_git_streaming(ctx, {"lfs", "fsck", "--objects"}, kNetworkDeadline, {}, cancel,
                                 on_progress));
  return Ok{};
}

}  // namespace vnt::git::ops
