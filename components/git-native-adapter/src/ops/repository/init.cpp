/*
 * Runs git init with a chosen first branch, validated beforehand so that an unusable name fails
 * before git starts.
 */
#include "vantorel/git-native-adapter/clone.h"

#include "cli/cli.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git::ops {

Result<void> init(const GitContext& ctx, std::string_view initial_branch) {
  VNT_TRY_VOID(validate_branch_name(initial_branch));
  VNT_TRY_VOID(run_git_checked(ctx, {"init", "--initial-branch", std::string(initial_branch)}));
  return {};
}

}  // namespace vnt::git::ops
