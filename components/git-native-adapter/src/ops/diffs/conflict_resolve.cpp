// Conflict resolution: the token check, the working-tree change, staging and the check that
// Git agreed.
#include <unistd.h>

#include <cerrno>

#include "ops/status/state_token_fs.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLabel = "conflict resolution";

// Callers pass errno, or the number stored in a failure record, so the message describes the call
// that failed and not a later one.
VntError os_failure(std::string_view what, int error) {
  return git_operation_error(kLabel, std::string(what) + detail::os_error_text(error));
}

// Removes a symbolic link standing at `target` (never what it points to).
Result<void> remove_link_at(const fs::path& target) {
  // An inspection error leaves info null and counts as "no link", so this helper fails just when a
  // link is there and cannot be removed.
  auto inspected = detail::inspect_entry(target);
  const auto* info = std::get_if<detail::EntryInfo>(&inspected);
  if (!info || info->kind != detail::EntryKind::Link) return Ok{};
  if (::unlink(target.c_str()) != 0)
    return os_failure("Cannot replace the conflicted symbolic link: ", errno);
  return Ok{};
}

// Chooses one working-tree change for the resolution and leaves the index to resolve_conflict,
// except that checking out a side runs through Git.
Result<void> apply_resolution(const GitContext& ctx, const std::string& rel,
                              const ConflictResolution& resolution) {
  if (const auto* write = std::get_if<ResolveWrite>(&resolution)) {
    // The test is strict, so content of exactly kConflictContentLimit bytes passes. It comes
    // before write_resolved_file, so an oversized request leaves the file as it was.
    if (write->content.size() > kConflictContentLimit)
      return invalid_request_error(
          "resolved content exceeds the 1 MiB conflict editor limit; use an external editor, "
          "reload, then stage the reviewed file");
    return ops::write_resolved_file(ctx.working_dir, rel, write->content);
  }
  if (std::holds_alternative<ResolveDelete>(resolution))
    return ops::delete_conflicted_file(ctx.working_dir, rel);
  if (std::holds_alternative<ResolveUseOurs>(resolution))
    return ops::checkout_conflict_side(ctx, rel, "--ours");
  if (std::holds_alternative<ResolveUseTheirs>(resolution))
    return ops::checkout_conflict_side(ctx, rel, "--theirs");
  return Ok{};  // stage the working-tree file as it is
}

}  // namespace

// Settles the request's two path fields into one byte string and then normalizes that. A failure
// in either step ends the request before the repository is read.
Result<std::string> requested_path(const ConflictResolutionRequest& request) {
  VNT_TRY(std::string bytes, path_given(request.path, request.raw_path));
  return normalize_repo_relative_path(bytes);
}

namespace ops {

// Confines the path, notes the old mode, removes a link standing there, then hands the write to
// the files library and translates its failure.
Result<void> write_resolved_file(const fs::path& worktree, std::string_view rel_path,
                                 std::string_view content) {
  VNT_TRY(fs::path target, confined_conflict_path(worktree, rel_path));
  // Set just for an existing regular file, so that an executable script stays executable. For a
  // missing path or a link it stays empty and the write gets no mode to restore.
  std::optional<mode_t> permissions;
  auto inspected = detail::inspect_entry(target);
  if (const auto* info = std::get_if<detail::EntryInfo>(&inspected);
      info && info->kind == detail::EntryKind::Regular)
    permissions = info->mode & 07777;
  VNT_TRY_VOID(remove_link_at(target));

  // The random part of the name keeps two writes in the same directory from choosing the same
  // temporary file.
  auto written = files::write_file_atomically(
      target, content,
      {.temp_name = ".vantorel-conflict-" + crypto::uuid_v4() + ".tmp", .mode = permissions});
  if (written) return Ok{};
  // The failure names the step that went wrong and carries its error number. Three steps have
  // their own wording; any other step falls through to the general write message at the end.
  const files::AtomicWriteFailure& failure = written.error();
  if (failure.step == "create")
    return os_failure("Cannot create the temporary resolved file: ", failure.error);
  if (failure.step == "chmod")
    return os_failure("Cannot preserve the resolved file permissions: ", failure.error);
  if (failure.step == "rename")
    return os_failure("Cannot replace the conflicted file atomically: ", failure.error);
  return os_failure("Cannot write the resolved file: ", failure.error);
}

// A missing file counts as deleted, whereas a directory is refused before unlink is tried. A
// failed inspection is reported rather than read as missing.
Result<void> delete_conflicted_file(const fs::path& worktree, std::string_view rel_path) {
  VNT_TRY(fs::path target, confined_conflict_path(worktree, rel_path));
  auto inspected = detail::inspect_entry(target);
  if (const int* error = std::get_if<int>(&inspected))
    return os_failure("Cannot inspect the conflicted file before deleting it: ", *error);
  // std::get would throw if the variant held the error number, so the check above has to stay
  // ahead of it.
  const detail::EntryInfo info = std::get<detail::EntryInfo>(inspected);
  if (info.kind == detail::EntryKind::Missing) return Ok{};
  if (info.kind == detail::EntryKind::Directory)
    return invalid_request_error("the conflicted path is not a file that can be deleted");
  if (::unlink(target.c_str()) != 0) return os_failure("Cannot delete the conflicted file: ", errno);
  return Ok{};
}

// side_option is "--ours" or "--theirs" as passed by apply_resolution; Git then writes that index
// stage over the working-tree file.
Result<void> checkout_conflict_side(const GitContext& ctx, std::string_view rel_path,
                                    std::string_view side_option) {
  VNT_TRY(fs::path target, confined_conflict_path(ctx.working_dir, rel_path));
  // Clears a link first so that the checkout finds no link at the path.
  VNT_TRY_VOID(remove_link_at(target));
  RunOptions options;
  // Without this, brackets or a star in a file name would be read as a pattern and could select
  // other paths; "--" alone just ends the options.
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"checkout", std::string(side_option), "--",
                                       std::string(rel_path)},
                                 options));
  (void)out;
  return Ok{};
}

// Reads the current state, compares it with the state the caller saw, and changes files just on a
// match. Each later step depends on the one before: staging records the changed file, and the
// status run shows whether the conflict is gone.
Result<ConflictResolutionResult> resolve_conflict(const GitContext& ctx,
                                                  const ConflictResolutionRequest& request) {
  VNT_TRY(std::string rel, requested_path(request));
  VNT_TRY(ConflictStages stages, read_conflict_stages(ctx, rel));
  VNT_TRY(ConflictSide worktree, inspect_conflict_file(ctx, rel));
  // If the caller saw ours at one blob and the index now holds another, the tokens differ and the
  // request stops with nothing written.
  if (conflict_state_token(stages, worktree.oid.value_or("missing")) !=
      request.expected_state_token)
    return conflict_changed_error();

  VNT_TRY_VOID(apply_resolution(ctx, rel, request.resolution));
  // Staging the path replaces its unmerged stages with one normal entry, or removes it from the
  // index if the file was deleted.
  VNT_TRY_VOID(stage_paths(ctx, {rel}));
  VNT_TRY(RepositoryStatus status, capture_status(ctx));

  ConflictResolutionResult result;
  for (const StatusEntry& entry : status.conflicted) {
    // Paths are compared in the normalized form, the same one that was given to Git. A match means
    // the conflict remains although staging succeeded.
    if (entry.path == rel)
      return git_operation_error(
          kLabel,
          "Git did not remove this path's unmerged index entries. The worktree may have "
          "changed, but the path was not reported as resolved; inspect it and retry only "
          "after reviewing the current state.");
    result.remaining_conflicts.push_back(entry.path);
  }
  // Both byte forms are derived here because rel is moved away just below, and the list of
  // remaining conflicts is complete once the loop has ended.
  result.raw_path = byte_form_where_needed(rel);
  result.raw_remaining_conflicts = byte_forms_where_needed(result.remaining_conflicts);
  result.path = std::move(rel);
  result.staged = true;
  return result;
}

}  // namespace ops
}  // namespace vnt::git
