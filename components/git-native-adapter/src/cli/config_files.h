// The configuration files Git opens before it answers anything, looked at without waiting on
// any of them: Git itself opens them as plain files and would wait on a FIFO (or read a
// device without end), so the guard asks Git nothing about a repository that has one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace vnt::git {

// A small file's bytes, read without following a final link and without waiting on a FIFO
// or device; absent when it is missing, not a regular file or larger than `limit`.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

// The folder a "gitdir: …" file (a linked worktree's or a submodule's .git) points to,
// relative to the folder it lies in; none when it cannot be read as one.
std::optional<std::filesystem::path> git_file_target(const std::filesystem::path& git_file);

// Why a configuration file that Git would open for a run with `global_options` (the arguments
// before its subcommand) and `env` cannot be read: the first one of the repository's config,
// its config.worktree (where the repository turns worktree configuration on) and the files
// their [include] sections name, at any depth, that exists and is no regular file (nor the
// null device), e.g. "'/r/.git/config' is a FIFO". Nothing when each is a regular file or
// missing, and nothing where this cannot be told without Git: a Git directory or ceiling set
// in the environment, includes under a condition (includeIf), paths Git expands itself. Git's
// own reading then decides, under the guard's time limit.
std::optional<std::string> irregular_configuration_file(
    const GitContext& ctx, const std::vector<std::string>& global_options, const EnvPairs& env);

}  // namespace vnt::git
