// The commands that look at one catalogued repository: plain views that resolve and hand
// their arguments to the engine, and opening a repository (the status has a file of its own).
#include "vantorel/app-core/repositories.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

// Git reads a skip as a signed 32-bit number and wraps anything larger into no skip at all.
// No repository holds this many commits, so the clamped skip still passes the end.
constexpr std::uint64_t kLargestGitSkip = 2'147'483'647;

// The listing reads a failed run as "no commits yet" whenever Git then cannot name HEAD, and
// a folder where Git finds no repository cannot name it either. An empty page is an answer
// only where Git still reads the repository: HEAD resolves, or is unborn (exit 1).
Result<std::vector<git::CommitSummary>> confirmed_listing(
    const git::GitContext& ctx, Result<std::vector<git::CommitSummary>> listing) {
  if (!listing || !listing->empty()) return listing;
  VNT_TRY_VOID(git::ops::resolve_head(ctx));
  return listing;
}

// The Git folder holds no change of the working tree, but it does hold the configuration
// (remote URLs with their credentials, http.extraHeader): a diff of a path there would show
// it whole, as an added file. Refused by name (".git" in any letter case, at any depth, as
// Git itself never tracks it) and by where the path resolves (a link, a Git folder kept
// elsewhere in the tree).
Result<void> refuse_git_folder_path(const git::GitContext& ctx, std::string_view file_id) {
  VNT_TRY(std::string rel, git::normalize_repo_relative_path(file_id));
  const VntError refusal = invalid_request_error(
      "that path lies inside a Git folder, which holds no changes of the working tree");
  for (const auto& component : fs::path(rel))
    if (text::ascii_lowercase(component.native()) == ".git") return refusal;
  VNT_TRY(fs::path git_dir, git::resolve_git_dir(ctx));
  std::error_code target_error;
  std::error_code folder_error;
  const fs::path target = fs::weakly_canonical(ctx.working_dir / rel, target_error);
  const fs::path folder = fs::weakly_canonical(git_dir, folder_error);
  if (!target_error && !folder_error && git::path_lies_inside(target, folder)) return refusal;
  return Ok{};
}

}  // namespace

Result<void> Repositories::repository_open(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const std::string& folder = resolved.repository.path_alias;
  if (auto probed = git::probe_repository_layout(resolved.context); !probed) {
    if (probed.error().is_permission_denied())
      return folder_unreadable_error(folder, "Git could not enter it");
    // The folder is there and is a repository; Git says why it will not read it.
    if (is_repository_refused_error(probed.error())) return std::move(probed).error();
    return repository_missing_on_disk_error(folder);
  }

  // A row removed meanwhile is simply not stamped.
  VNT_TRY_VOID(discovery::catalogue::mark_opened(store_, repository_id));

  start_watcher_if_monitored(resolved.repository);
  return Ok{};
}

Result<std::vector<git::CommitSummary>> Repositories::repository_log(std::string_view repository_id,
                                                                     std::uint64_t offset,
                                                                     std::uint32_t limit) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const auto skip = static_cast<std::uint32_t>(std::min(offset, kLargestGitSkip));
  return confirmed_listing(resolved.context, engine::commit_log(resolved.context, skip, limit));
}

Result<std::vector<git::GitRef>> Repositories::repository_refs(
    std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::list_refs(resolved.context);
}

Result<git::CommitDetail> Repositories::repository_show(std::string_view repository_id,
                                                        std::string_view oid) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::show_commit(resolved.context, oid);
}

Result<git::FileDiff> Repositories::repository_diff(
    std::string_view repository_id, std::string_view file_id, bool staged,
    const std::optional<DiffDisplayOptions>& options) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // An id is the path's byte form (path_bytes.h): Git's bytes, exactly.
  const std::string path = path_from_byte_form(file_id);
  VNT_TRY_VOID(refuse_git_folder_path(resolved.context, path));
  return engine::file_diff(resolved.context, path, staged, options);
}

Result<git::CompareSummary> Repositories::repository_compare(std::string_view repository_id,
                                                             std::string_view base_ref,
                                                             std::string_view head_ref) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::compare_refs(resolved.context, base_ref, head_ref);
}

Result<git::FileDiff> Repositories::repository_compare_diff(
    std::string_view repository_id, std::string_view path,
    const std::optional<DiffDisplayOptions>& options, std::string_view base_ref,
    std::string_view head_ref) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::compare_file_diff(resolved.context, base_ref, head_ref, path, options);
}

Result<git::FileDiff> Repositories::repository_commit_file_diff(
    std::string_view repository_id, std::string_view path, std::string_view oid,
    const std::optional<DiffDisplayOptions>& options) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::commit_file_diff(resolved.context, oid, path, options);
}

Result<std::vector<git::CommitSummary>> Repositories::repository_file_history(
    std::string_view repository_id, std::uint32_t limit, std::string_view path) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return confirmed_listing(resolved.context, engine::file_history(resolved.context, path, limit));
}

Result<std::vector<git::ReflogEntry>> Repositories::repository_reflog(
    std::string_view repository_id, std::uint32_t limit) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::reflog(resolved.context, limit);
}

Result<git::ConflictFile> Repositories::repository_conflict_file(std::string_view repository_id,
                                                                 std::string_view path) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::conflict_file(resolved.context, path);
}

Result<engine::MediaDiff> Repositories::diff_media(std::string_view repository_id,
                                                   std::string_view file_id, bool staged) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const std::string path = path_from_byte_form(file_id);
  VNT_TRY_VOID(refuse_git_folder_path(resolved.context, path));
  return engine::media_content(resolved.context, path, staged);
}

Result<git::LfsStatus> Repositories::lfs_status(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::lfs_status(resolved.context);
}

}  // namespace vnt::core
