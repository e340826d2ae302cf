// The Git engine: the one door through which the application core reads a repository through
// Git. Most operations hand their arguments to one operation of the Git adapter and return its
// result unchanged; media content, the completed status, decorated history pages and the
// commit of a remote-tracking branch carry logic of their own. The tree reader is in tree.h.
//
// Nothing here keeps state or takes a lock: every call runs the Git children it needs on the
// caller's thread, one after another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::engine {

// Contents over this size are never Base64-encoded, and working-tree files over it not read.
inline constexpr uint64_t kMediaSizeLimit = 2'097'152;

// Both versions of one changed file for side-by-side display. For a staged change the earlier
// version is HEAD's and the later the index's; for an unstaged change, the index's and the
// working tree's. The probed content is the later version when there is one.
struct MediaDiff {
  std::optional<std::string> media_type;
  std::optional<std::string> old_bytes_base64;
  std::optional<std::string> new_bytes_base64;
  uint64_t size_bytes = 0;  // of the probed content, or of the too-large file
  std::optional<git::ImageDimensions> dimensions;
  bool is_image = false;
  bool is_lfs_pointer = false;
  bool binary = true;
  std::optional<bool> too_large;  // true only for a version over the limit, on either side

  friend bool operator==(const MediaDiff&, const MediaDiff&) = default;
};

// Versions Git cannot give count as absent; only two absent versions are an error
// (VNT-OPERATION-0002 '"{path}" has no media content in this state'). In the working tree a
// symbolic link's version is its own target text, as Git stores it; it is never followed.
Result<MediaDiff> media_content(const GitRepoContext& ctx, std::string_view path, bool staged);

// The captured status completed with stashes, worktrees, submodules, the operation in
// progress and the shallow, partial-clone and sparse-checkout facts. `readings`, when given,
// receives what the read established on its way (git::StatusReadings), for the same request.
Result<git::RepositoryStatus> repository_status(const GitRepoContext& ctx,
                                                git::StatusReadings* readings = nullptr);

// History pages whose ref decorations carry the type, upstream and tracking counts of the
// repository's ref list, looked up by full name.
Result<std::vector<git::CommitSummary>> commit_log(const GitRepoContext& ctx, uint32_t skip,
                                                   uint32_t max_count);
Result<std::vector<git::CommitSummary>> file_history(const GitRepoContext& ctx,
                                                     std::string_view path, uint32_t limit);

// The commit of refs/remotes/{remote}/{branch} ("refs/heads/" before the branch is dropped);
// VNT-OPERATION-0002 asking to fetch first when there is none; a Git run that fails is its own
// error, never that request.
Result<std::string> remote_branch_commit(const GitRepoContext& ctx, std::string_view remote,
                                         std::string_view branch);

// Pass-throughs to the adapter.
Result<git::LfsStatus> lfs_status(const GitRepoContext& ctx);
Result<std::vector<git::SubmoduleInfo>> list_submodules(const GitRepoContext& ctx);
Result<git::CommitDetail> show_commit(const GitRepoContext& ctx, std::string_view commit);
Result<git::CompareSummary> compare_refs(const GitRepoContext& ctx, std::string_view base_ref,
                                         std::string_view head_ref);
Result<git::ConflictFile> conflict_file(const GitRepoContext& ctx, std::string_view path);
Result<git::ConflictResolutionResult> resolve_conflict(
    const GitRepoContext& ctx, const git::ConflictResolutionRequest& request);
Result<git::FileDiff> file_diff(const GitRepoContext& ctx, std::string_view path, bool staged,
                                const std::optional<DiffDisplayOptions>& options);
Result<std::string> ref_state_fingerprint(const GitRepoContext& ctx);
Result<git::FileDiff> commit_file_diff(const GitRepoContext& ctx, std::string_view commit,
                                       std::string_view path,
                                       const std::optional<DiffDisplayOptions>& options);
Result<git::FileDiff> compare_file_diff(const GitRepoContext& ctx, std::string_view base_ref,
                                        std::string_view head_ref, std::string_view path,
                                        const std::optional<DiffDisplayOptions>& options);
Result<std::vector<git::GitRef>> list_refs(const GitRepoContext& ctx);
Result<void> fetch(const GitRepoContext& ctx, const git::ProgressCallback& on_progress);
Result<std::vector<git::ReflogEntry>> reflog(const GitRepoContext& ctx, uint32_t limit);
Result<git::FileDiff> file_diff_default(const GitRepoContext& ctx, std::string_view path,
                                        bool staged);

}  // namespace vnt::engine
