// Keeps a repository's own configuration from choosing a program that a read-only Git run
// would start (filter drivers, signature programs).
#pragma once

#include <vector>

#include "vantorel/git-native-adapter/cli.h"

namespace vnt::git {

// Configuration pairs to add to a read-only run: every filter driver command that the
// repository's local (or worktree) configuration defines is set to the user's global or
// system value, or switched off (with `required` false) when the user has none; Git LFS's
// standard commands are kept. gpg.program, gpg.openpgp.program, gpg.ssh.program and
// gpg.x509.program set locally are set to the global or system value or Git's default.
// `global_options` are the run's arguments before its subcommand (-C, --git-dir, …) and
// `env` the caller's environment pairs, so the repository read is the one the run uses.
// The configuration is read at most once per change of the files it came from; the cache is
// shared by all threads. When it cannot be read (no repository), nothing is added.
EnvPairs repository_program_overrides(const GitContext& ctx,
                                      const std::vector<std::string>& global_options,
                                      const EnvPairs& env);

}  // namespace vnt::git
