// Runs of a rehearsal: Git commands that may write, but only in a throw-away sandbox worktree
// (or to register and remove one), never in the user's own working tree.
#pragma once

#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// How one sandbox run goes beyond the defaults (30 s, 8 MiB).
struct SandboxRun {
  EnvPairs env;
  // Paths in the arguments are literal (GIT_LITERAL_PATHSPECS=1).
  bool literal_pathspecs = false;
  // A non-zero exit is an error (VNT-GIT-RUNTIME-0003) instead of an exit code.
  bool checked = false;
};

inline SandboxRun checked_sandbox_run() {
  SandboxRun run;
  run.checked = true;
  return run;
}

namespace ops {

// Runs `args` in ctx.working_dir in Safe Mode (hooks off for every subcommand), with every
// pin a read-only run has and the signature programs pinned, and Git LFS's smudge skipped,
// so that a rehearsal starts no program the repository chose and fetches nothing.
Result<GitOutput> run_sandboxed(const GitContext& ctx, const std::vector<std::string>& args,
                                const SandboxRun& run = {});

}  // namespace ops
}  // namespace vnt::git
