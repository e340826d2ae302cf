// The pieces that the rollback and the restore share when they put captured state back:
// captured refs, files of the Git folder written through their lock, archived files written
// only inside the working tree, and patch files in a private scratch folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::exec::restoration {

// The captured refs in list order, each name only at its first occurrence (a loose file
// wins over "packed-refs", as in Git).
std::vector<checkpoint::CapturedRef> first_occurrences(std::vector<checkpoint::CapturedRef> refs);

// The value a symbolic ref capture names ("ref: refs/…"), or none for any other value.
std::optional<std::string_view> symbolic_target(std::string_view value);

enum class RefRestore { AlreadyThere, Restored };

// What one ref put back did: whether it moved, and the value it held before (none when the
// ref was gone).
struct RefPutBack {
  RefRestore kind = RefRestore::AlreadyThere;
  std::optional<std::string> before;
};

// Puts one captured ref back. An object id moves by compare-and-swap "update-ref" against the
// value just read, or is recreated with three arguments when the ref is gone; a "ref: …"
// value is written with "symbolic-ref" when the ref names another target now. A capsule is
// checksummed, not authenticated, so the name must start with "refs/", the id be a full
// object id and both pass the argument check before Git sees them (VNT-OPERATION-0002
// otherwise). `reason` is the reflog's message, so the ref's log says what moved it. Git's
// refusal is returned as the runner's error.
Result<RefPutBack> restore_captured_ref(const git::GitContext& ctx, std::string_view name,
                                        std::string_view value, std::string_view reason);

// Removes a ref that the checkpoint's own operation created, by compare-and-delete against
// the value it created it with: false (nothing done) when the ref is gone or points elsewhere
// now, which is newer work. The name must start with "refs/" and the id be a full object id
// (VNT-OPERATION-0002 otherwise); Git's refusal is the runner's error.
Result<bool> remove_created_ref(const git::GitContext& ctx, std::string_view name,
                                std::string_view created_at, std::string_view reason);

// Writes the capsule's copy of the stash reflog over the repository's when they differ, after
// refs/stash itself was put back (its update appended a line that this replaces): the reflog
// is where every stash entry below the top lives. False when the capsule has no such copy or
// the two already agree; VNT-OPERATION-0001 when it cannot be written.
Result<bool> restore_stash_reflog(const checkpoint::CheckpointStore& store,
                                  const git::GitContext& ctx, std::string_view repository_id,
                                  std::string_view capsule_id);

// Writes a file of the Git folder as Git does: "<file>.lock" created exclusively (never
// through a link), written, synced and renamed over the file. The errno value on failure;
// EEXIST means the lock was already there and nothing was written.
Expected<void, int> write_through_lock(const std::filesystem::path& file, std::string_view bytes);

// The whole file, or the errno value (ENOENT when it does not exist).
Expected<std::string, int> read_file(const std::filesystem::path& file);

// The normalised path of an archive entry, provided writing it stays in the working tree:
// no component climbs out, none is ".git", and no folder above the target is a symbolic link
// now (the target itself may be one: writers compare it and never write through it). Refusals are VNT-OPERATION-0002 '"{path}" escapes the repository.'
// or the normaliser's own.
Result<std::string> confined_archive_path(const std::filesystem::path& worktree,
                                          std::string_view entry_path);

// Creates `relative` below `worktree` as the entry: a new file holding its bytes (executable
// when it was) or a symbolic link to its target. Missing folders are made on the way, no link
// is followed at any level and an existing file is never replaced. The errno value on failure.
Expected<void, int> write_new_worktree_file(const std::filesystem::path& worktree,
                                            std::string_view relative, const tar::Entry& entry);

// A patch written to a fresh ".tmp-{uuid}" folder of the checkpoint store (mode 0600), which
// is removed with the file when this goes away.
class ScratchPatch {
 public:
  // The folder's error as the store gives it, or the errno value of the write.
  struct Failure {
    std::optional<VntError> folder;
    int error = 0;
  };
  static Expected<ScratchPatch, Failure> write(const checkpoint::CheckpointStore& store,
                                               std::string_view repository_id,
                                               std::string_view file_name, std::string_view bytes);
  ScratchPatch(ScratchPatch&& other) noexcept;
  ScratchPatch& operator=(ScratchPatch&&) = delete;
  ~ScratchPatch();

  // "apply", `options`, then the file's path.
  Result<git::GitOutput> apply(const git::GitContext& ctx,
                               const std::vector<std::string>& options) const;

  const std::filesystem::path& path() const { return file_; }
  // Another private file in the same folder, removed with it; the errno value on failure.
  Expected<std::filesystem::path, int> add_file(std::string_view name,
                                                std::string_view bytes) const;

 private:
  ScratchPatch(std::filesystem::path folder, std::filesystem::path file);
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// "vantorel-rollback-{uuid}.patch": the name a checkpoint's patch takes in its scratch folder.
std::string rollback_patch_name();

// True when every byte is ASCII white space (an empty patch included).
bool is_blank_patch(std::string_view patch);

// The patch without the sections of unmerged paths (combined diffs, "* Unmerged path" lines),
// which "git apply" refuses: those files come back from the conflicted-files archive.
std::string without_unmerged_sections(std::string_view patch);

// The working-tree files of conflicted paths that the capsule kept, in archive order; empty
// when it kept none. An archive that cannot be read is an error.
Result<std::vector<tar::Entry>> read_conflicted_files(const checkpoint::CheckpointStore& store,
                                                      std::string_view repository_id,
                                                      std::string_view capsule_id);

struct ConflictedOutcome {
  std::size_t written = 0;
  // Each path that could not be written, with the reason.
  std::vector<std::string> not_written;
};
// Puts each conflicted file back as captured over what stands at its path now (a file or a
// link, replaced whole, never followed; never a folder). Files already as captured are left
// alone. An entry whose path leaves the working tree is an error (VNT-OPERATION-0002).
Result<ConflictedOutcome> put_back_conflicted_files(const std::filesystem::path& worktree,
                                                    const std::vector<tar::Entry>& entries);

// What the index tracked just before a restore replaced it: its entries in path order, every
// stage.
struct TrackedBefore {
  git::ParsedIndex index;
  // What the tracked files on disk held then, as the entries of an index (in index order) whose
  // stage-0 entries match them, when a capture taken just before can say it for every file;
  // none otherwise, and the files on disk are then compared with Git.
  std::optional<git::ParsedIndex> on_disk;
  // Set when the files held exactly what `index` says (a blank patch): `on_disk` stays empty.
  bool on_disk_is_index = false;
  // What the files held, when known.
  const git::ParsedIndex* held() const {
    return on_disk_is_index ? &index : on_disk ? &*on_disk : nullptr;
  }
};
Result<TrackedBefore> read_tracked_before(const git::GitContext& ctx);

// An index file's bytes and what parse_index_file made of them, read once for several steps of
// one restore.
struct ReadIndex {
  std::string bytes;
  git::ParsedIndex parsed;
};

// The same read from the restore's own fresh capture `capsule_id`, taken with the lease held:
// its index file, with its working-tree patch applied to a scratch copy for `on_disk` while
// `patch_computed` (Git computed that patch) and no entry is marked in a way that hides a
// file from a worktree diff (assume-unchanged, skip-worktree, intent-to-add). An index file
// only Git can read is listed by Git, without `on_disk`; the runner's and store's errors are
// returned as they are. `read_before`, the index read just before that capture, spares
// parsing the capture's copy again when it holds the same bytes.
Result<TrackedBefore> read_tracked_before_capture(const checkpoint::CheckpointStore& store,
                                                  const git::GitContext& ctx,
                                                  std::string_view repository_id,
                                                  std::string_view capsule_id, bool patch_computed,
                                                  std::optional<ReadIndex> read_before = std::nullopt);

// The files outside the index `now` that putting back the tracked files of the `captured`
// index can replace or remove: a file or link (ignored ones too) at a path the captured index
// tracks, and one standing where the captured index needs a folder above a path, which a
// forced checkout unlinks. A folder in such a place is never written over, and no other file
// outside the index is: the restore writes the capsule's untracked files beside what exists.
std::vector<std::string> untracked_in_the_way(const std::filesystem::path& worktree,
                                              const git::ParsedIndex& captured,
                                              const git::ParsedIndex& now);

// How the tracked files came back.
struct WorktreeOutcome {
  // Set when the captured working tree could not be rebuilt; nothing was written then.
  std::optional<std::string> problem;
  std::size_t written = 0;
  // Files the operation created that were removed, and those kept because they changed.
  std::vector<std::string> removed;
  std::vector<std::string> kept_created;
  // Paths that could not be removed, and captured files that could not be written (a folder
  // stands there now), each with the reason.
  std::vector<std::string> left;
  std::vector<std::string> not_written;
};

// After the captured index is back in place: makes every tracked file what the capture saw on
// disk. The captured index with `patch` (its index-to-worktree patch) applied to a scratch copy
// is the captured working tree; files that differ from it are written from it with
// "checkout-index" (repository programs pinned off, literal paths; never over a folder, which
// holds newer work, and never into a submodule), files the capture had
// deleted are removed, and files tracked `before` but not by the captured index (brought in
// by the operation) are removed only while their bytes are still the blob the index held
// before (hash-object, no filters), never when they were untracked work the capture archived
// (`captured_untracked`). Conflicted paths come back from `conflicted` (the capsule's archive
// of them), not from the patch. Files already as captured are not touched: with
// `before.on_disk` the differing files are those whose entry there is not the captured one
// (no file is read); without it Git compares every file, and the scratch copy takes the
// captured index file's time (`index_written_at`; none: every entry is compared by content),
// so that Git checks by content what changed in the capture's second. `captured_parsed`, when
// given, is parse_index_file of `captured_index`, read once by the caller. Errors:
// the runner's and the scratch folder's; a patch Git refuses or a write Git fails is a
// `problem`, not an error.
Result<WorktreeOutcome> put_back_tracked_files(const checkpoint::CheckpointStore& store,
                                               const git::GitContext& ctx,
                                               std::string_view repository_id,
                                               std::string_view captured_index,
                                               std::optional<std::int64_t> index_written_at,
                                               const std::optional<std::string>& patch,
                                               const TrackedBefore& before,
                                               const std::set<std::string>& captured_untracked,
                                               const std::vector<tar::Entry>& conflicted,
                                               std::optional<git::ParsedIndex> captured_parsed = std::nullopt);

// When the capsule's index file was last written, as its capture kept it; none for capsules
// made before that was kept. An unreadable record is an error.
Result<std::optional<std::int64_t>> captured_index_written_at(const checkpoint::CheckpointStore& store,
                                                              std::string_view repository_id,
                                                              std::string_view capsule_id);

// How an archived untracked entry compares with what is at its path now.
enum class UntrackedOnDisk { Missing, Same, Different };
UntrackedOnDisk compare_untracked(const std::filesystem::path& target, const tar::Entry& entry);

// The archive's entry paths, normalised.
std::set<std::string> archived_paths(const std::vector<tar::Entry>& entries);

}  // namespace vnt::orchestrator::exec::restoration

namespace vnt::orchestrator::exec::restoration {

// Puts a checkpoint's working-tree patch back: applied only after "git apply --check"
// passes, and counted as in place when its reverse applies. False when neither holds (or the
// patch file cannot be written): the changes then remain only in the checkpoint.
// Whether the working tree already holds the patch (its reverse applies).
bool patch_in_place(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                    std::string_view repository_id, std::string_view patch);

// Conflicted files come back from `conflicted`, after the rest of the patch.
bool put_back_working_tree(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                           std::string_view repository_id,
                           const std::optional<std::string>& patch,
                           const std::vector<tar::Entry>& conflicted);

}  // namespace vnt::orchestrator::exec::restoration
