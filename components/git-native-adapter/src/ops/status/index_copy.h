// A private, locked copy of the index for the worktree reads that would otherwise rewrite it.
//
// A worktree `git diff` that meets files whose stat data moved but whose content did not
// compares them by content and then refreshes the index and writes it back, holding
// index.lock meanwhile, GIT_OPTIONAL_LOCKS and --no-optional-locks notwithstanding: a stage
// the person makes at that moment fails on the lock. Patch and count outputs leave such files
// out on their own (diff.autoRefreshIndex=false only drops the refresh); a list of names would
// list them as changed without it. Such a list is read from a copy of the index whose own
// lock is already held: Git then compares by content as it would on the index itself, and
// writes nothing anywhere.
#pragma once

#include <filesystem>

#include "cli/cli.h"
#include "ops/status/status_snapshot.h"

namespace vnt::git {

// Copies `git_dir`/index with its modification time (Git decides by that time which entries
// it must compare by content) and holds the copy's lock. No index copies as no index.
Result<IndexSnapshot> create_locked_index_copy(const std::filesystem::path& git_dir);

// `options` with Git pointed at the copy, and no optional locks.
RunOptions on_index_copy(const IndexSnapshot& copy, RunOptions options = {});

}  // namespace vnt::git
