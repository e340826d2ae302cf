// Tracked files put back from a checkpoint, for a complete restore and for the rollback: the
// working tree is rebuilt from the captured index with the captured index-to-worktree patch
// applied to a scratch copy of it, never by applying that patch onto whatever the failed
// operation left on disk. Files already as captured are left alone; files the operation
// brought in are removed when they are still as it wrote them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exec/restoration.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/write.h"

namespace vnt::orchestrator::exec::restoration {
namespace {

namespace fs = std::filesystem;

// Whole-tree listings of a large repository exceed the runner's usual cap and deadline.
constexpr std::size_t kListingCap = std::size_t{1} << 30;
constexpr git::Deadline kTreeDeadline = std::chrono::minutes(10);

// A writing or refreshing run that starts no program the repository's configuration names
// (filters, fsmonitor) and takes every path literally; `index` points Git at another index.
git::WriteRun pinned_options(const std::optional<fs::path>& index, bool allow_nonzero = false) {
  git::WriteRun options;
  options.pin_repository_programs = true;
  options.literal_pathspecs = true;
  options.cap = kListingCap;
  options.deadline = kTreeDeadline;
  options.checked = !allow_nonzero;
  options.buffered_output = true;
  if (index) options.env.emplace_back("GIT_INDEX_FILE", index->string());
  return options;
}

std::string joined_nul(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    out += path;
    out += '\0';
  }
  return out;
}

bool exists_now(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Removes a file or link (never what a link points to), then the folders it leaves empty up
// to the working folder. The errno value when the file cannot be removed.
int remove_worktree_file(const fs::path& worktree, const std::string& relative) {
  const fs::path path = worktree / relative;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (::unlink(path.c_str()) != 0) return errno;
  for (fs::path folder = path.parent_path(); folder != worktree && folder.has_relative_path();
       folder = folder.parent_path()) {
    if (::rmdir(folder.c_str()) != 0) break;
  }
  return 0;
}

}  // namespace

Result<TrackedBefore> read_tracked_before(const git::GitContext& ctx) {
  VNT_TRY(const std::vector<git::IndexEntry> entries, git::ops::list_index_entries(ctx));
  TrackedBefore before;
  for (const git::IndexEntry& entry : entries) {
    // Only a regular file can be judged unchanged; anything else counts as changed.
    const bool regular = entry.mode == "100644" || entry.mode == "100755";
    before.tracked.emplace(entry.path, regular ? entry.object_id : "");
  }
  return before;
}

namespace {

// The files among `paths` whose bytes on disk are still the blob the index held before.
Result<std::set<std::string>> still_as_written(const git::GitContext& ctx,
                                               const std::vector<std::string>& paths,
                                               const TrackedBefore& before) {
  std::vector<std::string> regular;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::lstat((ctx.working_dir / path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        !before.tracked.at(path).empty())
      regular.push_back(path);
  }
  // A name with a line break cannot pass hash-object's list: it is kept, as changed.
  std::erase_if(regular, [](const std::string& path) { return path.find('\n') != std::string::npos; });
  std::set<std::string> same;
  if (regular.empty()) return same;
  VNT_TRY(const std::vector<std::string> ids, git::ops::hash_files_unfiltered(ctx, regular));
  for (std::size_t i = 0; i < regular.size(); ++i)
    if (ids[i] == before.tracked.at(regular[i])) same.insert(regular[i]);
  return same;
}

}  // namespace

Result<std::optional<std::int64_t>> captured_index_written_at(const checkpoint::CheckpointStore& store,
                                                              std::string_view repository_id,
                                                              std::string_view capsule_id) {
  VNT_TRY(auto text, store.read_capsule_file(repository_id, capsule_id, "index-metadata.json"));
  if (!text) return std::optional<std::int64_t>{};
  VNT_TRY(checkpoint::IndexMetadata metadata, checkpoint::parse_index_metadata(*text));
  return metadata.written_at_seconds;
}

Result<WorktreeOutcome> put_back_tracked_files(const checkpoint::CheckpointStore& store,
                                               const git::GitContext& ctx,
                                               std::string_view repository_id,
                                               std::string_view captured_index,
                                               std::optional<std::int64_t> index_written_at,
                                               const std::optional<std::string>& patch,
                                               const TrackedBefore& before,
                                               const std::set<std::string>& captured_untracked,
                                               const std::vector<tar::Entry>& conflicted) {
  WorktreeOutcome outcome;
  const std::set<std::string> unmerged = archived_paths(conflicted);
  // The captured working tree as an index: the captured index with the patch applied to it.
  auto scratch = ScratchPatch::write(store, repository_id, "index", captured_index);
  if (!scratch) {
    if (scratch.error().folder) return *scratch.error().folder;
    return store_error("cannot stage patch: " + files::error_text(scratch.error().error));
  }
  const fs::path scratch_index = scratch->path();
  // An unmerged path's section is a combined diff that no index can take: the path keeps its
  // captured stages and its file comes from the conflicted-files archive.
  const std::string kept_patch = patch ? without_unmerged_sections(*patch) : std::string();
  const bool has_patch = !is_blank_patch(kept_patch);
  if (has_patch) {
    auto written = scratch->add_file(rollback_patch_name(), kept_patch);
    if (!written)
      return store_error("cannot stage patch: " + files::error_text(written.error()));
    VNT_TRY(git::GitOutput applied,
            git::ops::run_write(ctx, {"apply", "--cached", written->string()},
                                pinned_options(scratch_index, true)));
    if (applied.exit_code != 0) {
      outcome.problem = "the captured working-tree patch does not apply to the captured index: " +
                        applied.stderr_text;
      return outcome;
    }
  }

  // Git compares by content only the entries no older than their index file; the copy was
  // just written, so it gets the captured file's time back (the second alone, as Git may).
  // Without that time every entry counts as possibly changed.
  const timespec written_at{index_written_at.value_or(1), 0};
  const timespec times[2] = {written_at, written_at};
  if (::utimensat(AT_FDCWD, scratch_index.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return store_error("cannot date the scratch index: " + files::error_text(errno));

  // What differs on disk from the captured working tree, in one pass: "ls-files --modified"
  // hashes only files whose stat data moved since the capture (or that the patch changed).
  VNT_TRY(const std::vector<std::string> modified,
          git::ops::list_modified_paths(ctx, git::IndexFile{scratch_index}));
  std::vector<std::string> differing;
  std::string previous;
  for (const std::string& path : modified) {
    // Listed once per stage: a path listed twice is unmerged, and checkout-index refuses it.
    if (path == previous) {
      if (!differing.empty() && differing.back() == path) differing.pop_back();
      continue;
    }
    previous = path;
    if (unmerged.contains(path)) continue;
    struct stat info {};
    if (::lstat((ctx.working_dir / path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      // A submodule's checkout is its own repository's; any other folder where the capture
      // had a file holds work that a forced checkout would delete with it.
      if (!exists_now(ctx.working_dir / path / ".git"))
        outcome.not_written.push_back(path + " (a folder is in its place now)");
      continue;
    }
    differing.push_back(path);
  }
  if (!differing.empty()) {
    git::WriteRun options = pinned_options(scratch_index, true);
    options.input = joined_nul(differing);
    VNT_TRY(git::GitOutput written,
            git::ops::run_write(ctx, {"checkout-index", "-f", "-z", "--stdin"}, options));
    if (written.exit_code != 0) {
      outcome.problem = "tracked files could not be written: " + written.stderr_text;
      return outcome;
    }
    outcome.written = differing.size();
  }

  if (!conflicted.empty()) {
    VNT_TRY(ConflictedOutcome put, put_back_conflicted_files(ctx.working_dir, conflicted));
    outcome.written += put.written;
    outcome.not_written.insert(outcome.not_written.end(), put.not_written.begin(),
                               put.not_written.end());
  }

  // Files the capture had deleted from disk while the index kept them.
  if (has_patch && kept_patch.find("\ndeleted file mode ") != std::string::npos) {
    VNT_TRY(git::GitOutput tree,
            git::ops::run_write(ctx, {"write-tree"}, pinned_options(scratch_index)));
    std::string tree_id = tree.stdout_bytes;
    while (!tree_id.empty() && (tree_id.back() == '\n' || tree_id.back() == '\r')) tree_id.pop_back();
    VNT_TRY(const std::vector<std::string> deleted, git::ops::index_paths_added_since(ctx, tree_id));
    for (const std::string& path : deleted) {
      if (const int error = remove_worktree_file(ctx.working_dir, path); error != 0)
        outcome.left.push_back(path + " (" + files::error_text(error) + ")");
    }
  }

  // Files the operation brought into the index that the capture did not track: removed when
  // they are still as the operation wrote them, never when they were untracked work.
  VNT_TRY(const std::vector<std::string> now_tracked, git::ops::list_tracked_paths(ctx));
  std::set<std::string> restored(now_tracked.begin(), now_tracked.end());
  std::vector<std::string> created;
  for (const auto& [path, id] : before.tracked) {
    if (restored.contains(path) || captured_untracked.contains(path)) continue;
    if (exists_now(ctx.working_dir / path)) created.push_back(path);
  }
  VNT_TRY(const std::set<std::string> unchanged, still_as_written(ctx, created, before));
  for (const std::string& path : created) {
    if (!unchanged.contains(path)) {
      outcome.kept_created.push_back(path);
      continue;
    }
    if (const int error = remove_worktree_file(ctx.working_dir, path); error != 0) {
      outcome.left.push_back(path + " (" + files::error_text(error) + ")");
      continue;
    }
    outcome.removed.push_back(path);
  }

  // The restored index keeps the captured stat data: files rewritten here are hashed once by
  // the next status, and a refresh over the whole tree is not paid for on every restore.
  return outcome;
}

}  // namespace vnt::orchestrator::exec::restoration
