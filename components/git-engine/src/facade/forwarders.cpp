// The facade operations that are the adapter's own, passed through unchanged.
#include "vantorel/git-engine/git-engine.h"

namespace vnt::engine {

// Exposes the adapter's operations in the engine's namespace: each call forwards its arguments to
// git::ops and returns that Result as it came, so a failure keeps the adapter's code and text.
// Nothing is checked, clamped or remembered here, so a rule for one of these operations has to be
// kept by its caller or by the adapter.
Result<git::LfsStatus> lfs_status(const GitRepoContext& ctx) { return git::ops::lfs_status(ctx); }

Result<std::vector<git::SubmoduleInfo>> list_submodules(const GitRepoContext& ctx) {
  return git::ops::list_submodules(ctx);
}

Result<git::CommitDetail> show_commit(const GitRepoContext& ctx, std::string_view commit) {
  return git::ops::show_commit(ctx, commit);
}

Result<git::CompareSummary> compare_refs(const GitRepoContext& ctx, std::string_view base_ref,
                                         std::string_view head_ref) {
  return git::ops::compare_refs(ctx, base_ref, head_ref);
}

Result<git::ConflictFile> conflict_file(const GitRepoContext& ctx, std::string_view path) {
  return git::ops::conflict_file(ctx, path);
}

Result<git::ConflictResolutionResult> resolve_conflict(
    const GitRepoContext& ctx, const git::ConflictResolutionRequest& request) {
  return git::ops::resolve_conflict(ctx, request);
}

// Absent options are passed on as absent; what to display in that case is left to the adapter.
Result<git::FileDiff> file_diff(const GitRepoContext& ctx, std::string_view path, bool staged,
                                const std::optional<DiffDisplayOptions>& options) {
  return git::ops::file_diff(ctx, path, staged, options);
}

Result<std::string> ref_state_fingerprint(const GitRepoContext& ctx) {
  return git::ops::ref_state_fingerprint(ctx);
}

Result<git::FileDiff> commit_file_diff(const GitRepoContext& ctx, std::string_view commit,
                                       std::string_view path,
                                       const std::optional<DiffDisplayOptions>& options) {
  return git::ops::commit_file_diff(ctx, commit, path, options);
}

// Base, head and path share one type, so the compiler would accept them in the wrong order.
Result<git::FileDiff> compare_file_diff(const GitRepoContext& ctx, std::string_view base_ref,
                                        std::string_view head_ref, std::string_view path,
                                        const std::optional<DiffDisplayOptions>& options) {
  return git::ops::compare_file_diff(ctx, base_ref, head_ref, path, options);
}

// Uses the adapter's listing with upstreams and ahead/behind counts, the same read decorate
// completes log pages from, so both draw on one source.
Result<std::vector<git::GitRef>> list_refs(const GitRepoContext& ctx) {
  return git::ops::list_refs_with_upstream(ctx);
}

Result<void> fetch(const GitRepoContext& ctx, const git::ProgressCallback& on_progress) {
  return git::ops::fetch(ctx, on_progress);
}

// A limit of 0 or a very large one reaches the adapter as given.
Result<std::vector<git::ReflogEntry>> reflog(const GitRepoContext& ctx, uint32_t limit) {
  return git::ops::reflog(ctx, limit);
}

Result<git::FileDiff> file_diff_default(const GitRepoContext& ctx, std::string_view path,
                                        bool staged) {
  return git::ops::file_diff_default(ctx, path, staged);
}

}  // namespace vnt::engine
