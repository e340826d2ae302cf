// Patches and bundles written into files.
#include "vantorel/git-native-adapter/file_outputs.h"

#include <vector>

#include "cli/cli.h"

namespace vnt::git::ops {

Result<PatchFileRun> write_patch(const GitContext& ctx, PatchOf which, int out_fd) {
  // A worktree diff would refresh and rewrite the index for files touched but unchanged; a
  // patch leaves them out without that.
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "diff"};
  if (which == PatchOf::Staged) args.emplace_back("--cached");
  args.insert(args.end(), {"--binary", "--src-prefix=a/", "--dst-prefix=b/"});
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitFileOutput run, run_git_to_file(ctx, args, out_fd, options));
  return PatchFileRun{run.exit_code == 0 && run.write_error == 0, std::move(run.stderr_text),
                      run.write_error};
}

Result<BundleRun> bundle_all_refs(const GitContext& ctx, const std::filesystem::path& path) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput run, run_git(ctx, {"bundle", "create", path.string(), "--all"}, options));
  return BundleRun{run.exit_code == 0, std::move(run.stderr_text)};
}

}  // namespace vnt::git::ops
