// Git LFS runs: the version that answers, whether it answers for a clone, its pull and its
// check of the objects.
#include "vantorel/git-native-adapter/clone.h"

#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/lfs.h"

namespace vnt::git::ops {

// Gives the trimmed version line, or nothing when the command exits non-zero, as it does where Git
// has no lfs command. A run that fails outright is still an error.
Result<std::optional<std::string>> lfs_version(const GitContext& ctx, const RunOptions& options) {
  // The caller's options are copied so that only the exit handling changes.
  RunOptions run = options;
  run.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"lfs", "version"}, run));
  if (out.exit_code != 0) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

// Only asks whether a version came back; the version itself is not compared with anything.
Result<bool> lfs_answers(const GitContext& ctx, const RunOptions& options) {
  VNT_TRY(const std::optional<std::string> version, lfs_version(ctx, options));
  return version.has_value();
}

// Fetches the LFS objects the checkout needs and replaces their pointer files, which a clone made
// without lfs leaves behind.
Result<void> lfs_pull(const GitContext& ctx, const std::atomic<bool>* cancel,
                      const ProgressCallback& on_progress) {
  VNT_TRY_VOID(run_git_streaming(ctx, {"lfs", "pull"}, kNetworkDeadline, {}, cancel, on_progress));
  return Ok{};
}

Result<void> lfs_verify_objects(const GitContext& ctx, const std::atomic<bool>* cancel,
                                const ProgressCallback& on_progress) {
  // With --objects Git LFS checks the stored objects against their ids and leaves out the pointer
  // check.
  VNT_TRY_VOID(run_git_streaming(ctx, {"lfs", "fsck", "--objects"}, kNetworkDeadline, {}, cancel,
                                 on_progress));
  return Ok{};
}

}  // namespace vnt::git::ops
