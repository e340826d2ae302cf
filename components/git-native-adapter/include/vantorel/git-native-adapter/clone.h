// Git primitives behind the clone and create jobs and the catalogue's fetch: clone, init,
// commit, fetch and sparse-checkout paths. Refused input never reaches Git; a failed command
// leaves whatever Git wrote (a partly written clone destination stays).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// Clone and fetch may run this long; they stream progress meanwhile.
inline constexpr Deadline kNetworkDeadline = std::chrono::seconds(300);

struct CloneOptions {
  std::optional<uint32_t> depth;  // shallow clone of that many commits
  bool partial = false;           // blob-less partial clone
  bool sparse = false;            // start with a sparse checkout
  bool submodules = false;        // clone submodules too
  bool lfs = false;               // false keeps Git LFS pointer files in the working tree
};

// Sparse-checkout paths as given to Git: trimmed, leading "/" removed, empty ones dropped,
// order kept.
std::vector<std::string> normalize_sparse_paths(const std::vector<std::string>& paths);

namespace ops {

// Clones `url` (validated, passed to Git untrimmed) into `destination`. Errors: the URL's
// refusal, and the streaming runner's errors unchanged (cancelled_error when `cancel` is set).
Result<void> clone(const GitContext& ctx, std::string_view url, std::string_view destination,
                   const CloneOptions& options, const std::atomic<bool>* cancel,
                   const ProgressCallback& on_progress);

// Initialises ctx.working_dir with `initial_branch` (validated, passed untrimmed).
Result<void> init(const GitContext& ctx, std::string_view initial_branch);

// Stages `paths` (when any) and commits with `message`; a failed add stops the commit.
Result<void> commit(const GitContext& ctx, const std::vector<std::string>& paths,
                    std::string_view message);

// Commits the index as it is, even when it records no change (`commit --allow-empty -m`).
Result<void> commit_empty(const GitContext& ctx, std::string_view message);

// Whether Git LFS answers `lfs version` with exit 0; any other exit is "no Git LFS" (Git
// says 'lfs' is not a git command, or Git LFS cannot run). A run that could not complete is
// an error.
Result<bool> lfs_answers(const GitContext& ctx, const RunOptions& options = {});

// `lfs pull` and `lfs fsck --objects` in a fresh clone, with the network deadline, each
// standard-error line handed to `on_progress`; the streaming runner's errors unchanged.
Result<void> lfs_pull(const GitContext& ctx, const std::atomic<bool>* cancel,
                      const ProgressCallback& on_progress);
Result<void> lfs_verify_objects(const GitContext& ctx, const std::atomic<bool>* cancel,
                                const ProgressCallback& on_progress);

// Fetches from the remote Git chooses, after the repository's configuration and that
// remote's URLs passed ops::read_remote_config.
Result<void> fetch(const GitContext& ctx, const ProgressCallback& on_progress);

// Narrows the checkout to `paths`; nothing runs when no usable path remains. Refuses a path
// that begins with "-" or has a ".." component.
Result<void> set_sparse_paths(const GitContext& ctx, const std::vector<std::string>& paths);

}  // namespace ops
}  // namespace vnt::git
