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

bool path_before(const git::ParsedIndexEntry& a, const git::ParsedIndexEntry& b) {
  return a.path < b.path;
}

TrackedBefore tracked_from(git::ParsedIndex index) {
  // Index order is path order; a listing in any other is put in it.
  if (!std::is_sorted(index.entries.begin(), index.entries.end(), path_before))
    std::stable_sort(index.entries.begin(), index.entries.end(), path_before);
  return TrackedBefore{std::move(index), std::nullopt};
}

// The blob id the index held before for `path` at its first stage; empty for anything but a
// regular file, which cannot be judged unchanged.
std::string blob_before(const TrackedBefore& before, const std::string& path) {
  const std::vector<git::ParsedIndexEntry>& entries = before.index.entries;
  const auto at = std::partition_point(entries.begin(), entries.end(),
                                       [&](const git::ParsedIndexEntry& e) { return e.path < path; });
  if (at == entries.end() || at->path != path || (at->mode != 0100644 && at->mode != 0100755))
    return {};
  return before.index.listed(*at).object_id;
}

// The index file `path` taken apart, when it holds entries that say what their files are.
std::optional<git::ParsedIndex> plain_index_at(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  std::optional<git::ParsedIndex> parsed = git::parse_index_file(*bytes);
  if (!parsed || !parsed->plain) return std::nullopt;
  return parsed;
}

}  // namespace

Result<TrackedBefore> read_tracked_before(const git::GitContext& ctx) {
  VNT_TRY(const std::vector<git::IndexEntry> entries, git::ops::list_index_entries(ctx));
  std::optional<git::ParsedIndex> index = git::parsed_from_listing(entries);
  if (!index)
    return git_operation_error("restore", "Git listed an index entry in a form it does not print");
  return tracked_from(std::move(*index));
}

Result<TrackedBefore> read_tracked_before_capture(const checkpoint::CheckpointStore& store,
                                                  const git::GitContext& ctx,
                                                  std::string_view repository_id,
                                                  std::string_view capsule_id, bool patch_computed,
                                                  std::optional<ReadIndex> read_before) {
  VNT_TRY(const std::optional<std::string> index,
          store.read_capsule_file(repository_id, capsule_id, "index.original"));
  std::optional<git::ParsedIndex> parsed;
  if (index && read_before && read_before->bytes == *index) {
    parsed = std::move(read_before->parsed);
  } else if (index) {
    parsed = git::parse_index_file(*index);
  }
  if (!parsed) return read_tracked_before(ctx);
  const bool plain = parsed->plain;
  TrackedBefore before = tracked_from(std::move(*parsed));
  if (!patch_computed || !plain) return before;
  VNT_TRY(const std::optional<std::string> patch,
          store.read_capsule_file(repository_id, capsule_id, "unstaged.patch"));
  if (!patch) return before;
  // Unmerged paths have no stage-0 entry: their files count as holding anything.
  const std::string kept = without_unmerged_sections(*patch);
  if (is_blank_patch(kept)) {
    before.on_disk_is_index = true;
    return before;
  }
  // The captured index with the captured patch is what the files held; a patch that does not
  // apply to its own index leaves the comparison to Git.
  auto scratch = ScratchPatch::write(store, repository_id, "index", *index);
  if (!scratch) {
    if (scratch.error().folder) return *scratch.error().folder;
    return store_error("cannot stage patch: " + files::error_text(scratch.error().error));
  }
  auto written = scratch->add_file(rollback_patch_name(), kept);
  if (!written) return store_error("cannot stage patch: " + files::error_text(written.error()));
  VNT_TRY(git::GitOutput applied,
          git::ops::run_write(ctx, {"apply", "--cached", written->string()},
                              pinned_options(scratch->path(), true)));
  if (applied.exit_code != 0) return before;
  before.on_disk = plain_index_at(scratch->path());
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
        !blob_before(before, path).empty())
      regular.push_back(path);
  }
  // A name with a line break cannot pass hash-object's list: it is kept, as changed.
  std::erase_if(regular, [](const std::string& path) { return path.find('\n') != std::string::npos; });
  std::set<std::string> same;
  if (regular.empty()) return same;
  VNT_TRY(const std::vector<std::string> ids, git::ops::hash_files_unfiltered(ctx, regular));
  for (std::size_t i = 0; i < regular.size(); ++i)
    if (ids[i] == blob_before(before, regular[i])) same.insert(regular[i]);
  return same;
}

// The paths whose file on disk differs from the captured working tree held in
// `scratch_index`, each once per stage as "ls-files --modified" lists them. With what the
// files held just before (`before.on_disk`), the two indexes are compared and no file is
// read: a link or file differs when its mode or blob differs, a submodule only when its
// folder is missing. Otherwise Git compares each file, hashing those whose stat data moved.
Result<std::vector<std::string>> differing_from_capture(const git::GitContext& ctx,
                                                        const fs::path& scratch_index,
                                                        const TrackedBefore& before) {
  std::optional<git::ParsedIndex> target;
  const git::ParsedIndex* on_disk = before.held();
  if (on_disk) target = plain_index_at(scratch_index);
  if (!target) return git::ops::list_modified_paths(ctx, git::IndexFile{scratch_index});
  std::vector<std::string> differing;
  // Both lists are in index order, by path: one walk pairs them. Out of that order a path
  // would only count as differing and be written again.
  const std::vector<git::ParsedIndexEntry>& held = on_disk->entries;
  std::size_t next = 0;
  for (const git::ParsedIndexEntry& entry : target->entries) {
    if (entry.stage != 0) {
      // Listed twice, as the caller takes an unmerged path that Git lists once per stage.
      differing.insert(differing.end(), 2, entry.path);
      continue;
    }
    if (entry.mode == 0160000) {
      if (!exists_now(ctx.working_dir / entry.path)) differing.push_back(entry.path);
      continue;
    }
    while (next < held.size() && held[next].path < entry.path) ++next;
    const bool same = next < held.size() && held[next].path == entry.path &&
                      on_disk->id_size == target->id_size &&
                      target->same_content(held[next], entry);
    if (!same) differing.push_back(entry.path);
  }
  return differing;
}

// The first entry at `path` of an index in path order, or none.
const git::ParsedIndexEntry* entry_at(const git::ParsedIndex& index, std::string_view path) {
  const auto at = std::partition_point(index.entries.begin(), index.entries.end(),
                                       [&](const git::ParsedIndexEntry& e) { return e.path < path; });
  return at != index.entries.end() && at->path == path ? &*at : nullptr;
}

// The captured working tree worked out in a private index that holds only the entries the
// patch names and those whose file differs from its captured entry now: no other entry takes
// part in applying the patch or in writing the files, so Git neither reads nor writes a copy
// of the whole captured index. Needs what the files held just before (`before.on_disk`) and
// a captured index whose entries say what their files are; none otherwise, and for a patch
// Git reads differently (a rename, a path the captured index does not track), and the caller
// works in a copy of the whole captured index instead.
struct SmallRebuild {
  ScratchPatch scratch;  // its folder holds the private index
  fs::path index;
  // The paths whose file differs from the captured working tree, in path order, an unmerged
  // path once per stage; and those the patch deleted.
  std::vector<std::string> modified;
  std::vector<std::string> deleted;
  std::optional<std::string> problem;
};
Result<std::optional<SmallRebuild>> rebuild_in_small_index(
    const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
    std::string_view repository_id, const git::ParsedIndex& captured,
    const std::string& kept_patch, bool has_patch, const TrackedBefore& before) {
  using Rebuild = std::optional<SmallRebuild>;
  const git::ParsedIndex* on_disk = before.held();
  if (!captured.plain || !on_disk || on_disk->id_size != captured.id_size) return Rebuild{};
  const git::ParsedIndex& held = *on_disk;
  auto scratch = ScratchPatch::write(store, repository_id, rollback_patch_name(),
                                     has_patch ? std::string_view(kept_patch) : std::string_view());
  if (!scratch) {
    if (scratch.error().folder) return *scratch.error().folder;
    return store_error("cannot stage patch: " + files::error_text(scratch.error().error));
  }
  std::vector<std::string> patched;
  if (has_patch) {
    VNT_TRY(std::optional<std::vector<std::string>> named,
            git::ops::patched_paths(ctx, scratch->path()));
    if (!named) return Rebuild{};
    patched = std::move(*named);
    for (const std::string& path : patched) {
      const git::ParsedIndexEntry* entry = entry_at(captured, path);
      if (!entry || entry->stage != 0) return Rebuild{};
    }
  }
  // `now` is the first entry of `held` at the entry's path, or none.
  const auto differs = [&](const git::ParsedIndexEntry& entry, const git::ParsedIndexEntry* now) {
    if (entry.mode == 0160000) return !exists_now(ctx.working_dir / entry.path);
    return !now || !captured.same_content(*now, entry);
  };
  const auto differs_now = [&](const git::ParsedIndexEntry& entry) {
    return differs(entry, entry_at(held, entry.path));
  };
  SmallRebuild out{std::move(*scratch), {}, {}, {}, {}};
  out.index = out.scratch.path().parent_path() / "index";
  std::string info;
  const auto take = [&](const git::ParsedIndexEntry& entry) {
    const git::IndexEntry listed = captured.listed(entry);
    info += listed.mode + " " + listed.object_id + " " + listed.stage + "\t" + listed.path;
    info += '\0';
  };
  // Both in path order: one walk pairs each captured entry with what its file held.
  std::size_t next = 0;
  for (const git::ParsedIndexEntry& entry : captured.entries) {
    if (entry.stage != 0) {
      // Listed twice, as the caller takes an unmerged path that Git lists once per stage.
      out.modified.insert(out.modified.end(), 2, entry.path);
      continue;
    }
    while (next < held.entries.size() && held.entries[next].path < entry.path) ++next;
    const git::ParsedIndexEntry* now =
        next < held.entries.size() && held.entries[next].path == entry.path ? &held.entries[next]
                                                                            : nullptr;
    if (std::binary_search(patched.begin(), patched.end(), entry.path)) {
      take(entry);
    } else if (differs(entry, now)) {
      take(entry);
      out.modified.push_back(entry.path);
    }
  }
  if (!info.empty()) {
    // A path Git refuses to list afresh is left to the copy of the whole index.
    git::WriteRun listing = pinned_options(out.index, true);
    listing.input = std::move(info);
    VNT_TRY(git::GitOutput listed,
            git::ops::run_write(ctx, {"update-index", "-z", "--index-info"}, listing));
    if (listed.exit_code != 0) return Rebuild{};
  }
  if (has_patch) {
    VNT_TRY(git::GitOutput applied,
            git::ops::run_write(ctx, {"apply", "--cached", out.scratch.path().string()},
                                pinned_options(out.index, true)));
    if (applied.exit_code != 0) {
      out.problem = "the captured working-tree patch does not apply to the captured index: " +
                    applied.stderr_text;
      return Rebuild{std::move(out)};
    }
    std::optional<git::ParsedIndex> result = plain_index_at(out.index);
    if (!result || result->id_size != captured.id_size) return Rebuild{};
    for (const std::string& path : patched) {
      const git::ParsedIndexEntry* entry = entry_at(*result, path);
      if (!entry) {
        out.deleted.push_back(path);
      } else if (entry->stage != 0 || differs_now(*entry)) {
        out.modified.push_back(path);
      }
    }
  }
  std::sort(out.modified.begin(), out.modified.end());
  return Rebuild{std::move(out)};
}

}  // namespace

std::vector<std::string> untracked_in_the_way(const fs::path& worktree,
                                              const git::ParsedIndex& captured,
                                              const git::ParsedIndex& now) {
  // Both in path order (as an index keeps them), so that one walk pairs them.
  const auto paths_of = [](const git::ParsedIndex& index) {
    std::vector<std::string_view> paths;
    paths.reserve(index.entries.size());
    for (const git::ParsedIndexEntry& entry : index.entries) paths.push_back(entry.path);
    if (!std::is_sorted(paths.begin(), paths.end())) std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string_view> wanted = paths_of(captured);
  const std::vector<std::string_view> tracked = paths_of(now);
  std::size_t next = 0;
  const auto tracked_now = [&](std::string_view path) {
    while (next < tracked.size() && tracked[next] < path) ++next;
    return next < tracked.size() && tracked[next] == path;
  };
  const auto in_the_way = [&](std::string_view path) {
    struct stat info {};
    return ::lstat((worktree / fs::path(std::string(path))).c_str(), &info) == 0 &&
           !S_ISDIR(info.st_mode);
  };
  std::vector<std::string> out;
  // The folders above a path, each looked at once: paths below one folder are neighbours in
  // path order, so a folder the previous path had is done already.
  std::set<std::string_view> folders;
  std::string_view previous;
  for (const std::string_view path : wanted) {
    if (path == previous) continue;  // an unmerged path's next stage
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      const std::string_view folder = path.substr(0, slash);
      if (previous.starts_with(path.substr(0, slash + 1)) || !folders.insert(folder).second)
        continue;
      // A file tracked now in a folder's place is kept by the index capture.
      if (std::binary_search(tracked.begin(), tracked.end(), folder)) continue;
      if (in_the_way(folder)) out.emplace_back(folder);
    }
    if (!tracked_now(path) && in_the_way(path)) out.emplace_back(path);
    previous = path;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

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
                                               const std::vector<tar::Entry>& conflicted,
                                               std::optional<git::ParsedIndex> captured_parsed) {
  WorktreeOutcome outcome;
  const std::set<std::string> unmerged = archived_paths(conflicted);
  const std::optional<git::ParsedIndex> captured =
      captured_parsed ? std::move(captured_parsed) : git::parse_index_file(captured_index);
  // An unmerged path's section is a combined diff that no index can take: the path keeps its
  // captured stages and its file comes from the conflicted-files archive.
  const std::string kept_patch = patch ? without_unmerged_sections(*patch) : std::string();
  const bool has_patch = !is_blank_patch(kept_patch);

  // The captured working tree as an index: the captured index with the patch applied to it,
  // in a private index of the entries that matter when that can be told, else in a copy of
  // the whole captured index.
  Result<std::optional<SmallRebuild>> rebuilt =
      captured ? rebuild_in_small_index(store, ctx, repository_id, *captured, kept_patch,
                                        has_patch, before)
               : Result<std::optional<SmallRebuild>>(std::optional<SmallRebuild>{});
  if (!rebuilt) return std::move(rebuilt).error();
  std::optional<SmallRebuild>& small = *rebuilt;
  if (small && small->problem) {
    outcome.problem = std::move(small->problem);
    return outcome;
  }
  std::optional<ScratchPatch> whole;
  std::vector<std::string> modified;
  if (small) {
    modified = std::move(small->modified);
  } else {
    auto scratch = ScratchPatch::write(store, repository_id, "index", captured_index);
    if (!scratch) {
      if (scratch.error().folder) return *scratch.error().folder;
      return store_error("cannot stage patch: " + files::error_text(scratch.error().error));
    }
    whole.emplace(std::move(*scratch));
    const fs::path scratch_index = whole->path();
    if (has_patch) {
      auto written = whole->add_file(rollback_patch_name(), kept_patch);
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

    VNT_TRY(modified, differing_from_capture(ctx, scratch_index, before));
  }
  const fs::path scratch_index = small ? small->index : whole->path();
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
  if (small) {
    for (const std::string& path : small->deleted) {
      if (const int error = remove_worktree_file(ctx.working_dir, path); error != 0)
        outcome.left.push_back(path + " (" + files::error_text(error) + ")");
    }
  } else if (has_patch && kept_patch.find("\ndeleted file mode ") != std::string::npos) {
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
  std::vector<std::string> listed;  // the paths, when Git had to list them
  std::vector<std::string_view> restored;
  if (captured) {
    restored.reserve(captured->entries.size());
    for (const git::ParsedIndexEntry& entry : captured->entries) restored.push_back(entry.path);
  } else {
    VNT_TRY(listed, git::ops::list_tracked_paths(ctx));
    restored.assign(listed.begin(), listed.end());
  }
  if (!std::is_sorted(restored.begin(), restored.end()))
    std::sort(restored.begin(), restored.end());
  std::vector<std::string> created;
  // Both in path order: one walk tells which paths the captured index tracks too.
  std::size_t next = 0;
  for (std::size_t i = 0; i < before.index.entries.size(); ++i) {
    const std::string& path = before.index.entries[i].path;
    // An unmerged path once.
    if (i > 0 && before.index.entries[i - 1].path == path) continue;
    while (next < restored.size() && restored[next] < path) ++next;
    if ((next < restored.size() && restored[next] == path) || captured_untracked.contains(path))
      continue;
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
