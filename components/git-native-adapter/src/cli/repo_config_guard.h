// Keeps a repository's own configuration from choosing a program that a read-only Git run
// would start (filter drivers, signature programs).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pump.h"
#include "vantorel/git-native-adapter/cli.h"

namespace vnt::git {

// The run the overrides are for: its deadline bounds the configuration read too.
struct GuardedRun {
  std::string_view command_text;
  SteadyTime end;
  // The run's deadline in whole seconds, for its time-out error.
  uint64_t deadline_secs = 0;
};

// Configuration pairs to add to a read-only run: every filter driver command that the
// repository's local (or worktree) configuration defines, or that a submodule's does, is set
// to the user's global or system value, or switched off (with `required` false) when the user
// has none; Git LFS's standard commands are kept. The pairs reach the Git children that enter
// submodules through the environment. gpg.program, gpg.openpgp.program, gpg.ssh.program and
// gpg.x509.program set locally are set to the global or system value or Git's default.
// `global_options` are the run's arguments before its subcommand (-C, --git-dir, …) and `env`
// the caller's environment pairs, so the repository read is the one the run uses.
// The configuration is read at most once per change of the files it came from (never cached
// when a repository file includes another); the cache is shared by all threads. Where Git
// answers that there is no repository, nothing is added. Where the configuration cannot be
// read otherwise (too long, unreadable, Git failing), the run is refused with
// VNT-GIT-RUNTIME-0003; where the run's deadline passes first, VNT-GIT-RUNTIME-0004.
Result<EnvPairs> repository_program_overrides(const GitContext& ctx,
                                              const std::vector<std::string>& global_options,
                                              const EnvPairs& env, const GuardedRun& run);

}  // namespace vnt::git
