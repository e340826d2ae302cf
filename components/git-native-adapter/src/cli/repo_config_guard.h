// Keeps a repository's own configuration from choosing a program that a pinned Git run
// would start (filter and merge drivers, signature programs).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pump.h"
#include "cli/cli.h"

namespace vnt::git {

// Keys and values in Git's order; a key set without "=" has the empty value.
using KeptConfiguration = std::vector<std::pair<std::string, std::string>>;

// The run the overrides are for: its deadline bounds the configuration read too.
struct GuardedRun {
  std::string_view command_text;
  SteadyTime end;
  // The run's deadline in whole seconds, for its time-out error.
  uint64_t deadline_secs = 0;
  // The run's cancel flag, when it has one: it ends the configuration read as it would end
  // the run (VNT-OPERATION-0010 labelled with the run's command).
  const std::atomic<bool>* cancel = nullptr;
};

// Configuration pairs to add to a pinned run: every key of pinned_keys() pinned by the
// user's value or a neutral one that the repository's local (or worktree, or included)
// configuration sets, or that a submodule's does, gets the user's global or system value, or
// the neutral value when the user has none; Git LFS's standard filter commands are kept. A
// filter driver so switched off also gets "required" = false (which only reads keep). The
// pairs reach the Git children that enter submodules through the environment.
// `global_options` are the run's arguments before its subcommand (-C, --git-dir, …) and `env`
// the caller's environment pairs, so the repository read is the one the run uses.
// The configuration is read at most once per change of the files it came from (never cached
// when a repository file includes another); the cache is shared by all threads. Where Git
// answers that there is no repository, nothing is added. Where the configuration cannot be
// read otherwise (too long, unreadable, Git failing), the run is refused with
// VNT-GIT-RUNTIME-0003, whose text holds Git's standard error redacted like every other;
// where the run's deadline passes first, VNT-GIT-RUNTIME-0004; where its cancel flag is set,
// VNT-OPERATION-0010.
// `base_env` is the run's hardened_base_env(), built once for the run and its guard.
Result<EnvPairs> repository_program_overrides(const GitContext& ctx,
                                              const std::vector<std::string>& global_options,
                                              const EnvPairs& base_env, const EnvPairs& env,
                                              const GuardedRun& run);

// What the guard read for a plain run of `ctx` (no global options, no environment of its
// own), from the reading kept for the overrides above, so a run that is guarded anyway costs
// no child more: the folders Git settled in (absolute, as Git printed them) and every key and
// value of the configuration files as `git config --list` prints them, in Git's order.
// Nothing where the reading is not kept (a repository file that may include another, a file
// that changed while it was read) or Git answers that there is no repository: the caller
// then asks Git itself. The errors of repository_program_overrides.
struct KeptReading {
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
  std::optional<std::filesystem::path> top_level;  // none without a working tree
  // None where a user file may include another.
  std::optional<KeptConfiguration> configuration;
};
Result<std::optional<KeptReading>> kept_reading(const GitContext& ctx, const GuardedRun& run);
// kept_reading for a caller about to answer its own question `command_text` from it, under
// that question's deadline (the context's read limit when sooner); nothing where it cannot be
// had, so that Git answers the question itself, failures included.
std::optional<KeptReading> kept_reading_for(const GitContext& ctx, std::string_view command_text);

// The folders of kept_reading_for where `ctx` is the top level of a working tree: Git then
// settles in the top level's ".git" and looks no further, and the guard reads again once
// that changes (the configuration file it names is another), so these are the folders a
// plain run of `ctx` would find. The Git directories are absolute, as Git printed them.
// Nothing otherwise (a bare repository, a subfolder, a reading not kept).
struct KeptFolders {
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
  std::filesystem::path top_level;
};
std::optional<KeptFolders> kept_top_level_folders(const GitContext& ctx,
                                                  std::string_view command_text);

// For a run the guard does not read for (one that starts the repository's programs anyway):
// refuses it with the guard's VNT-GIT-RUNTIME-0003 where a configuration file Git would open
// first is one Git would wait on or could not read (see irregular_configuration_file), so
// that no child starts to hang on it until the run's deadline. `env` is the run's whole
// environment.
Result<void> refuse_irregular_configuration(const GitContext& ctx,
                                            const std::vector<std::string>& global_options,
                                            const EnvPairs& env, const GuardedRun& run);

}  // namespace vnt::git
