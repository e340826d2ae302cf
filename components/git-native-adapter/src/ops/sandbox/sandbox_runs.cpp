// The one way a rehearsal starts Git.
#include "vantorel/git-native-adapter/sandbox.h"

#include "cli/cli.h"

namespace vnt::git::ops {

Result<GitOutput> run_sandboxed(const GitContext& ctx, const std::vector<std::string>& args,
                                const SandboxRun& run) {
  // The caller's context is copied, so forcing safe mode here leaves its own setting alone.
  GitContext safe = ctx;
  safe.safe_mode = true;
  RunOptions options;
  options.env = run.env;
  // Git LFS then leaves pointer files in place on checkout instead of fetching the objects they
  // name.
  options.env.emplace_back("GIT_LFS_SKIP_SMUDGE", "1");
  options.allow_nonzero_exit = !run.checked;
  options.literal_pathspecs = run.literal_pathspecs;
  options.pin_signature_programs = true;
  options.pin_repository_programs = true;
  return run_git(safe, args, options);
}

}  // namespace vnt::git::ops
