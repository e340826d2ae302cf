// The pieces that the rollback and the restore share when they put captured state back:
// captured refs, files of the Git folder written through their lock, archived files written
// only inside the working tree, and patch files in a private scratch folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/cli.h"

namespace vnt::orchestrator::exec::restoration {

// The captured refs in list order, each name only at its first occurrence (a loose file
// wins over "packed-refs", as in Git).
std::vector<checkpoint::CapturedRef> first_occurrences(std::vector<checkpoint::CapturedRef> refs);

// The value a symbolic ref capture names ("ref: refs/…"), or none for any other value.
std::optional<std::string_view> symbolic_target(std::string_view value);

enum class RefRestore { AlreadyThere, Restored };

// Puts one captured ref back. An object id moves by compare-and-swap "update-ref" against the
// value just read, or is recreated with three arguments when the ref is gone; a "ref: …"
// value is written with "symbolic-ref" when the ref names another target now. A capsule is
// checksummed, not authenticated, so the name must start with "refs/", the id be a full
// object id and both pass the argument check before Git sees them (VNT-OPERATION-0002
// otherwise). Git's refusal is returned as the runner's error.
Result<RefRestore> restore_captured_ref(const git::GitContext& ctx, std::string_view name,
                                        std::string_view value);

// Writes a file of the Git folder as Git does: "<file>.lock" created exclusively (never
// through a link), written, synced and renamed over the file. The errno value on failure;
// EEXIST means the lock was already there and nothing was written.
Expected<void, int> write_through_lock(const std::filesystem::path& file, std::string_view bytes);

// The whole file, or the errno value (ENOENT when it does not exist).
Expected<std::string, int> read_file(const std::filesystem::path& file);

// The normalised path of an archive entry, provided writing it stays in the working tree:
// no component climbs out, none is ".git", and neither the target nor a folder above it is
// a symbolic link now. Refusals are VNT-OPERATION-0002 '"{path}" escapes the repository.'
// or the normaliser's own.
Result<std::string> confined_archive_path(const std::filesystem::path& worktree,
                                          std::string_view entry_path);

// Creates `relative` below `worktree` as a new file holding `bytes`: missing folders are
// made on the way, no link is followed at any level and an existing file is never replaced.
// The errno value on failure.
Expected<void, int> write_new_worktree_file(const std::filesystem::path& worktree,
                                            std::string_view relative, std::string_view bytes);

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

 private:
  ScratchPatch(std::filesystem::path folder, std::filesystem::path file);
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// True when every byte is ASCII white space (an empty patch included).
bool is_blank_patch(std::string_view patch);

}  // namespace vnt::orchestrator::exec::restoration

namespace vnt::orchestrator::exec::restoration {

// Puts a checkpoint's working-tree patch back: applied only after "git apply --check"
// passes, and counted as in place when its reverse applies. False when neither holds (or the
// patch file cannot be written): the changes then remain only in the checkpoint.
bool put_back_working_tree(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                           std::string_view repository_id,
                           const std::optional<std::string>& patch);

}  // namespace vnt::orchestrator::exec::restoration
