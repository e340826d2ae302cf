/*
 * Stages the given paths and records a commit through Git runs; a failed run ends the operation
 * with its error.
 */
#include "vantorel/git-native-adapter/clone.h"

#include "cli/cli.h"

namespace vnt::git::ops {

Result<void> commit(const GitContext& ctx, const std::vector<std::string>& paths,
                    std::string_view message) {
  // With no paths nothing is staged here, and the commit takes the index as it already stands.
  if (!paths.empty()) {
    std::vector<std::string> add = {"add", "--"};
    add.insert(add.end(), paths.begin(), paths.end());
    // The paths are file names, never patterns.
    RunOptions literal;
    literal.literal_pathspecs = true;
    VNT_TRY_VOID(run_git(ctx, add, literal));
  }
  VNT_TRY_VOID(run_git_checked(ctx, {"commit", "-m", std::string(message)}));
  return {};
}

Result<void> commit_empty(const GitContext& ctx, std::string_view message) {
  VNT_TRY_VOID(run_git_checked(ctx, {"commit", "--allow-empty", "-m", std::string(message)}));
  return {};
}

}  // namespace vnt::git::ops
