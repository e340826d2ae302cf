#include "vantorel/git-native-adapter/clone.h"

#include "cli/cli.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git::ops {

Result<void> fetch(const GitContext& ctx, const ProgressCallback& on_progress) {
  VNT_TRY_VOID(read_remote_config(ctx, std::nullopt));
  // Submodules keep configurations of their own that the check above never read.
  VNT_TRY_VOID(run_git_streaming(ctx, {"fetch", "--progress", "--no-recurse-submodules"},
                                 kNetworkDeadline, {}, nullptr, on_progress));
  return {};
}

}  // namespace vnt::git::ops
