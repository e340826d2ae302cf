/*
 * Recognises an unfinished Git operation by the files and folders it leaves in the Git directory,
 * then joins that finding with the conflicted entries into one description of what can be done
 * next.
 */
#include <filesystem>
#include <system_error>

#include "status_support.h"
#include "vantorel/git-domain/path_bytes.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

using status_support::is_marker_file;

// Follows symbolic links; a path whose status cannot be read counts as absent instead of throwing.
bool is_folder_marker(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::status(path, ec)) && !ec;
}

}  // namespace

// The first match wins: a stopped rebase that also left CHERRY_PICK_HEAD is still Rebase, and
// BISECT_LOG counts only when nothing else matches.
std::optional<InProgressKind> detect_operation_marker(const fs::path& git_dir) {
  if (is_marker_file(git_dir / "MERGE_HEAD")) return InProgressKind::Merge;
  if (is_folder_marker(git_dir / "rebase-merge")) return InProgressKind::Rebase;
  if (is_folder_marker(git_dir / "rebase-apply")) {
    // `git am` leaves "applying" in the same folder that `git rebase --apply` uses.
    return is_marker_file(git_dir / "rebase-apply" / "applying") ? InProgressKind::Am
                                                                  : InProgressKind::Rebase;
  }
  if (is_marker_file(git_dir / "CHERRY_PICK_HEAD")) return InProgressKind::CherryPick;
  if (is_marker_file(git_dir / "REVERT_HEAD")) return InProgressKind::Revert;
  if (is_marker_file(git_dir / "BISECT_LOG")) return InProgressKind::Bisect;
  return std::nullopt;
}

std::optional<OperationInProgress> build_operation_in_progress(
    std::optional<InProgressKind> marker, const std::vector<StatusEntry>& conflicted) {
  // A marker alone is enough: a merge with every conflict resolved is still reported, with no
  // paths.
  if (!marker && conflicted.empty()) return std::nullopt;
  OperationInProgress op;
  // Conflicts without a marker, as a conflicting `git stash apply` leaves them, become Apply.
  op.kind = marker.value_or(InProgressKind::Apply);
  for (const StatusEntry& entry : conflicted) op.conflicted_paths.push_back(entry.path);
  // Derived from the finished path list, so it must follow the loop.
  op.raw_conflicted_paths = byte_forms_where_needed(op.conflicted_paths);
  op.can_continue = op.kind != InProgressKind::Bisect && op.kind != InProgressKind::Apply;
  op.can_abort = true;
  if (op.kind == InProgressKind::Rebase || op.kind == InProgressKind::Am) op.can_skip = true;
  return op;
}

}  // namespace vnt::git
