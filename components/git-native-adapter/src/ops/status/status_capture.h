// Pieces of the status capture shared inside the adapter.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

// capture_status, with the Git directory looked up by `lookup` (called once, on the calling
// thread) while the first reading already runs; the lookup's error is the capture's.
// `output`, when given, receives the returned reading's porcelain output as Git printed it.
using GitDirLookup = std::function<Result<std::filesystem::path>()>;
Result<RepositoryStatus> capture_status_beside(const GitContext& ctx, const GitDirLookup& lookup,
                                               std::string* output = nullptr);

// capture_status for a Git directory already looked up.
Result<RepositoryStatus> capture_status_in(const GitContext& ctx,
                                           const std::filesystem::path& git_dir);

// write_index_snapshot_tree for a Git directory already looked up.
Result<std::string> write_index_snapshot_tree_in(const GitContext& ctx,
                                                 const std::filesystem::path& git_dir);

// The tree Git writes for the index held by `snapshot`; the errors of
// write_index_snapshot_tree_in.
class IndexSnapshot;
Result<std::string> write_snapshot_tree(const GitContext& ctx, const IndexSnapshot& snapshot);

// Gives each entry the counts of the first record whose path, or else old path, matches;
// entries without a match keep 0, 0 and not binary. A record without an added count is binary.
void apply_numstat(std::vector<StatusEntry>& entries, const std::vector<DiffstatEntry>& records);

}  // namespace vnt::git
