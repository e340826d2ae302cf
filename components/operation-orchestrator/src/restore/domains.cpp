// The six capsule domains put back: refs by compare-and-swap, the index never over Git's
// lock, patches with Git, untracked files beside (never over) files that exist now, and
// the operation markers.
#include "restore/domains.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "exec/restoration.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/restore.h"

namespace vnt::orchestrator::restore {
namespace detail {
namespace {

namespace fs = std::filesystem;
using checkpoint::CapsuleDomain;

// Each name is read from the capsule as "operation-state/NAME" and written to the same name in the
// Git folder. A marker the capsule lacks is skipped, and one standing in the Git folder now is not
// removed.
constexpr std::string_view kMarkers[] = {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD",
                                         "REBASE_HEAD", "ORIG_HEAD", "MERGE_MSG",
                                         "MERGE_MODE",  "AUTO_MERGE"};
// These hold a whole folder of files each, so restore_operation_folder handles them apart from the
// single-file markers.
constexpr std::string_view kOperationFolders[] = {"rebase-merge", "rebase-apply"};

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
// existing and its name is not taken as free. Any lstat failure reads as "not there".
bool exists_now(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// For conflict texts: a symbolic ref shows its full target name, anything else its first seven
// characters, or all of it when shorter.
std::string short_value(std::string_view value) {
  if (auto target = exec::restoration::symbolic_target(value)) return std::string(*target);
  return std::string(value.substr(0, 7));
}

// An error means the read failed; an empty optional means the capsule holds no such file. Callers
// return the first and treat the second as nothing captured.
Result<std::optional<std::string>> read(const RestoreRun& run, std::string_view name) {
  return run.store.read_capsule_file(run.repository_id, run.capsule_id, name);
}

// A ref, upstream or reflog that cannot be put back becomes a conflict and the rest goes on. An
// error is returned when the captured refs or HEAD cannot be read from the capsule, or the Git
// folder cannot be resolved.
Result<void> restore_refs(RestoreRun& run) {
  std::uint32_t restored = 0;
  std::vector<RefMovement> walked;
  // Refs the capsule holds but that cannot be read would be counted as restored.
  VNT_TRY(auto captured, run.store.read_captured_refs(run.repository_id, run.capsule_id));
  std::set<std::string> captured_names;
  const std::string reason = "vantorel: restore from " + run.capsule_id;
  for (const auto& [name, value] : exec::restoration::first_occurrences(std::move(captured))) {
    // Recorded before the attempt, so a ref whose restore fails still counts as captured and the
    // removal loop below cannot delete it.
    captured_names.insert(name);
    auto outcome = exec::restoration::restore_captured_ref(run.ctx, name, value, reason);
    if (!outcome) {
      run.conflicts.push_back("ref " + name + " could not be restored to " + short_value(value) +
                              " (it moved independently)");
      continue;
    }
    // Any other successful outcome is neither counted nor listed as a movement.
    if (outcome->kind != exec::restoration::RefRestore::Restored) continue;
    ++restored;
    // Only what moved is a movement, from where it stood. A symbolic ref holds a name, not an
    // object id: it has no place among them.
    if (!exec::restoration::symbolic_target(value)) walked.push_back({name, outcome->before, value});
  }
  std::uint32_t removed = 0;
  for (const RefMovement& created : run.created_refs) {
    // Without a recorded value there is nothing to compare the ref with, so it is not touched. A
    // ref that was also captured existed before the operation, and the loop above has already
    // dealt with it.
    if (!created.after || captured_names.contains(created.ref)) continue;
    // The value the operation gave the ref is passed as the expected one. An error becomes a
    // conflict, true means removed, and false means the ref has moved since and stays, with a
    // note.
    auto outcome = exec::restoration::remove_created_ref(run.ctx, created.ref, *created.after, reason);
    if (!outcome) {
      run.conflicts.push_back("ref " + created.ref + " could not be removed: " +
                              outcome.error().fmt_display());
    } else if (*outcome) {
      ++removed;
      // An empty "after" marks a deletion: the movement runs from the operation's value to
      // nothing.
      walked.push_back({created.ref, created.after, std::nullopt});
    } else {
      run.notes.push_back("ref " + created.ref +
                          " was created by the operation and no longer points where it put it; "
                          "it was left as it is");
    }
  }
  if (removed > 0)
    run.notes.push_back(std::to_string(removed) + " ref(s) created by the operation removed");
  // This must follow the refs: put_back_upstreams sets nothing for a branch that does not exist,
  // so a deleted branch has to be back first.
  UpstreamsPutBack upstreams = put_back_upstreams(run.ctx, run.unset_upstreams);
  run.notes.insert(run.notes.end(), upstreams.notes.begin(), upstreams.notes.end());
  run.conflicts.insert(run.conflicts.end(), upstreams.conflicts.begin(), upstreams.conflicts.end());
  if (upstreams.set > 0)
    run.notes.push_back(std::to_string(upstreams.set) + " upstream setting(s) removed by the operation set again");
  if (auto reflog = exec::restoration::restore_stash_reflog(run.store, run.ctx, run.repository_id,
                                                           run.capsule_id);
      !reflog)
    run.conflicts.push_back("the stash reflog could not be restored: " +
                            reflog.error().fmt_display());
  VNT_TRY(auto head, read(run, "HEAD"));
  // HEAD is written as the captured bytes, after the branches it may name are back. A capsule
  // without HEAD leaves the current one alone.
  if (head) {
    VNT_TRY(fs::path git_dir, git::resolve_git_dir(run.ctx));
    if (!exec::restoration::write_through_lock(git_dir / "HEAD", *head))
      run.conflicts.emplace_back("HEAD could not be restored");
  }
  // The step is recorded even when some refs ended as conflicts. Its count covers captured refs
  // that were restored; removed refs and upstreams have their own notes.
  push_completed_step(run.operation, "restore-refs",
                      std::to_string(restored) + " ref(s) restored (compare-and-swap)");
  // This replaces whatever the operation listed before, so affected_refs describes the movements
  // of this restore.
  run.operation.affected_refs = std::move(walked);
  return Ok{};
}

// Besides the index file, this step leaves restored_index and tracked_before for the working-tree
// step, which falls back to the patch alone when either is missing.
Result<void> restore_index(RestoreRun& run) {
  VNT_TRY(auto index, read(run, "index.original"));
  if (!index) {
    run.notes.emplace_back("the capsule has no index capture (repo had no index)");
    return Ok{};
  }
  VNT_TRY(fs::path git_dir, git::resolve_git_dir(run.ctx));
  // The working-tree step needs to know what the index tracked before it is replaced.
  std::optional<exec::restoration::TrackedBefore> before;
  // The read is made only when the working tree is restored too. It takes index_before by move, so
  // later steps cannot use that value.
  if (run.working_selected) {
    VNT_TRY(before, exec::restoration::read_tracked_before_capture(
                        run.store, run.ctx, run.repository_id, run.fresh_capsule_id,
                        run.fresh_patch_computed, std::move(run.index_before)));
  }
  // A refused write is a conflict, not an error, and returns before the two fields below are set.
  // The working-tree step then does not rebuild files from an index that is not in place.
  if (auto restored = exec::restore_index_file(git_dir, *index); !restored) {
    run.conflicts.push_back("index restore failed: " + restored.error().fmt_display());
    return Ok{};
  }
  // Set only once the index is on disk: run_domain takes the presence of both fields as proof that
  // the tracked files can be rebuilt from it.
  run.tracked_before = std::move(before);
  run.restored_index = std::move(*index);
  push_completed_step(run.operation, "restore-index", std::nullopt);
  return Ok{};
}

// The untracked files the capture archived, which the tracked step must never remove; an
// archive that cannot be read ends the restore rather than count as empty.
Result<std::set<std::string>> archived_untracked(const RestoreRun& run) {
  VNT_TRY(auto archive, read(run, "untracked-files.tar"));
  if (!archive) return std::set<std::string>{};
  VNT_TRY(std::vector<tar::Entry> entries, tar::read_ustar(*archive));
  return exec::restoration::archived_paths(entries);
}

// With the captured index back in place, the tracked files are rebuilt from it.
Result<void> restore_tracked_files(RestoreRun& run) {
  // The caller must have checked restored_index and tracked_before, which are dereferenced below.
  // All capsule reads come before the first write, so a failed read returns with the working tree
  // as it was.
  VNT_TRY(auto patch, read(run, "unstaged.patch"));
  VNT_TRY(const std::set<std::string> untracked, archived_untracked(run));
  VNT_TRY(const std::vector<tar::Entry> conflicted,
          exec::restoration::read_conflicted_files(run.store, run.repository_id, run.capsule_id));
  VNT_TRY(const std::optional<std::int64_t> index_written_at,
          exec::restoration::captured_index_written_at(run.store, run.repository_id, run.capsule_id));
  std::optional<git::ParsedIndex> parsed;
  // An index parsed earlier is reused only when its bytes equal those just restored; otherwise
  // none is handed on.
  if (run.captured_index && run.captured_index->bytes == *run.restored_index)
    parsed = std::move(run.captured_index->parsed);
  VNT_TRY(exec::restoration::WorktreeOutcome outcome,
          exec::restoration::put_back_tracked_files(run.store, run.ctx, run.repository_id,
                                                    *run.restored_index, index_written_at, patch,
                                                    *run.tracked_before, untracked, conflicted,
                                                    std::move(parsed)));
  // With a problem, neither the file lists nor a completed step is reported; the one conflict
  // tells the user where the captured changes remain.
  if (outcome.problem) {
    run.conflicts.push_back("working-tree patch did not apply: " + *outcome.problem +
                            " (the changes remain in unstaged.patch of " + run.capsule_id + ")");
    return Ok{};
  }
  // Files that could not be removed or written are conflicts. A file the operation brought in and
  // someone changed since is kept on purpose, so it is only a note.
  for (const std::string& left : outcome.left)
    run.conflicts.push_back("could not remove " + left);
  for (const std::string& path : outcome.not_written)
    run.conflicts.push_back("could not write " + path + "; the captured file remains in " +
                            run.capsule_id);
  for (const std::string& kept : outcome.kept_created)
    run.notes.push_back(kept + " was brought in by the restored-over operation and changed "
                        "since; it was left in place");
  push_completed_step(run.operation, "restore-working",
                      std::to_string(outcome.written) + " tracked file(s) written, " +
                          std::to_string(outcome.removed.size()) + " removed");
  return Ok{};
}

// The conflicted files as captured, written over what their paths hold now.
Result<bool> restore_conflicted(RestoreRun& run) {
  VNT_TRY(const std::vector<tar::Entry> conflicted,
          exec::restoration::read_conflicted_files(run.store, run.repository_id, run.capsule_id));
  VNT_TRY(exec::restoration::ConflictedOutcome outcome,
          exec::restoration::put_back_conflicted_files(run.ctx.working_dir, conflicted));
  for (const std::string& path : outcome.not_written)
    run.conflicts.push_back("could not write " + path + "; the captured file remains in " +
                            run.capsule_id);
  // False keeps restore_working_patch from recording its step as completed, even when the patch
  // itself applies.
  return outcome.not_written.empty();
}

// The working-tree patch alone, onto the tree as it is: done when it is in place already.
Result<void> restore_working_patch(RestoreRun& run) {
  VNT_TRY(bool conflicted_back, restore_conflicted(run));
  auto applied = apply_cached_patch(run.store, run.ctx, run.repository_id, run.capsule_id,
                                    "unstaged.patch", false);
  if (!applied) {
    // A patch also fails to apply when its changes are already in the tree, so that is checked
    // before reporting a conflict. The comparison drops the unmerged sections, as
    // apply_cached_patch did. If the patch cannot be read again, the original apply error is
    // reported.
    auto patch = read(run, "unstaged.patch");
    if (patch && *patch &&
        exec::restoration::patch_in_place(
            run.store, run.ctx, run.repository_id,
            exec::restoration::without_unmerged_sections(**patch))) {
      if (conflicted_back) push_completed_step(run.operation, "restore-working", std::nullopt);
      return Ok{};
    }
    run.conflicts.push_back("working-tree patch did not apply: " + applied.error().fmt_display());
    return Ok{};
  }
  if (conflicted_back) push_completed_step(run.operation, "restore-working", std::nullopt);
  return Ok{};
}

// A missing, empty or blank patch counts as applied in apply_cached_patch, so the step is recorded
// as completed then too.
void restore_patch(RestoreRun& run, std::string_view file_name, bool cached,
                   std::string_view label, std::string_view conflict) {
  auto applied =
      apply_cached_patch(run.store, run.ctx, run.repository_id, run.capsule_id, file_name, cached);
  if (!applied) {
    run.conflicts.push_back(std::string(conflict) + applied.error().fmt_display());
    return;
  }
  push_completed_step(run.operation, label, std::nullopt);
}

Result<void> restore_untracked(RestoreRun& run) {
  VNT_TRY(auto archive, read(run, "untracked-files.tar"));
  if (!archive) {
    run.notes.emplace_back("the capsule has no untracked archive (light checkpoint)");
    return Ok{};
  }
  // The whole archive is parsed before the first file is written, so a malformed one changes
  // nothing.
  VNT_TRY(std::vector<tar::Entry> entries, tar::read_ustar(*archive));
  const fs::path& folder = run.ctx.working_dir;
  std::uint32_t collisions = 0;
  std::vector<std::string> collided;
  for (const tar::Entry& entry : entries) {
    // A path that would leave the working folder ends the step with an error; files written for
    // earlier entries stay.
    VNT_TRY(std::string relative, exec::restoration::confined_archive_path(folder, entry.path));
    std::string target = relative;
    // An identical file needs no write, and a missing one is written under its own name. When
    // notes.txt exists with other content, it stays and the captured copy goes to
    // notes.txt.restored, or notes.txt.restored-2 if that is taken.
    switch (exec::restoration::compare_untracked(folder / relative, entry)) {
      case exec::restoration::UntrackedOnDisk::Same:
        continue;
      case exec::restoration::UntrackedOnDisk::Different:
        ++collisions;
        // collision_free_path answers with the folder in front; the writer takes the folder and a
        // path relative to it, so the prefix is cut off again.
        target = collision_free_path(folder, relative).lexically_relative(folder).generic_string();
        collided.push_back(relative + " (the captured copy is " + target + ")");
        break;
      case exec::restoration::UntrackedOnDisk::Missing:
        break;
    }
    if (!exec::restoration::write_new_worktree_file(folder, target, entry))
      run.conflicts.push_back("could not write " + relative);
  }
  for (const std::string& text : collided)
    run.notes.push_back("kept the current " + text);
  push_completed_step(run.operation, "restore-untracked",
                      std::to_string(entries.size()) + " file(s) restored, " +
                          std::to_string(collisions) +
                          " collision(s) written with a .restored suffix");
  return Ok{};
}

// A rebase's folder written back whole, only where none stands now: one that is there belongs
// to a rebase under way, whose state is not mixed with the captured one. True when written.
Result<bool> restore_operation_folder(RestoreRun& run, const fs::path& git_dir,
                                      std::string_view folder) {
  const fs::path captured = run.store.capsule_dir(run.repository_id, run.capsule_id) /
                            "operation-state" / folder;
  VNT_TRY(const std::vector<fs::path> files, checkpoint::list_files_recursive(captured));
  // No captured files means no such operation was under way at the capture, so nothing is written
  // and nothing reported.
  if (files.empty()) return false;
  const fs::path target = git_dir / folder;
  // A folder already in place is only compared, never written. If every captured file matches, the
  // answer is a silent false, since nothing was written; the first difference gives one conflict
  // for the whole folder.
  if (exists_now(target)) {
    for (const fs::path& file : files) {
      const std::string relative = file.lexically_relative(captured).generic_string();
      VNT_TRY(auto bytes, read(run, "operation-state/" + std::string(folder) + "/" + relative));
      auto now = exec::restoration::read_file(target / relative);
      // A file that cannot be read on either side counts as different.
      if (!bytes || !now || *now != *bytes) {
        run.conflicts.push_back(std::string(folder) + " could not be restored: another " +
                                std::string(folder) + " folder is in place now");
        return false;
      }
    }
    return false;
  }
  for (const fs::path& file : files) {
    const std::string relative = file.lexically_relative(captured).generic_string();
    VNT_TRY(auto bytes, read(run, "operation-state/" + std::string(folder) + "/" + relative));
    if (!bytes) continue;
    std::error_code ec;
    fs::create_directories((target / relative).parent_path(), ec);
    // The first failure stops the folder. The conflict names the file, and false keeps the folder
    // out of the list of restored ones.
    if (ec || !exec::restoration::write_through_lock(target / relative, *bytes)) {
      run.conflicts.push_back(std::string(folder) + " could not be restored: cannot write " +
                              relative);
      return false;
    }
  }
  return true;
}

// Whether `file` holds exactly the bytes the operation recorded as written there.
bool still_as_written(const fs::path& record, const fs::path& file) {
  const auto wrote = exec::restoration::read_file(record);
  // Without a record there is no proof that the operation wrote the file, so the caller must not
  // overwrite it.
  if (!wrote) return false;
  const auto now = exec::restoration::read_file(file);
  return now && *now == *wrote;
}

// The files the checkpoint's own operation moved out of the Git folder into the capsule's
// "quarantine" (a repair's stale lock, a merge marker, the worktree registrations a prune
// removed, a registration's "gitdir" before Git repaired it), moved back where nothing stands
// now, or over a file that still holds what the operation wrote there: a lock that appeared
// since belongs to a live process and is never replaced. Registrations go back to the common
// Git folder, whichever worktree the restore runs in. Returns the number put back.
std::uint32_t return_quarantined(RestoreRun& run, const fs::path& git_dir) {
  const fs::path quarantine = run.store.capsule_dir(run.repository_id, run.capsule_id) / "quarantine";
  // This folder mirrors the quarantine's relative paths: the record for quarantine/X is looked up
  // as X under it.
  const fs::path written = run.store.capsule_dir(run.repository_id, run.capsule_id) / kWrittenFolder;
  std::error_code ec;
  // The status is taken without following links, so a link named "quarantine" is not walked. A
  // missing folder gives zero.
  if (!fs::is_directory(fs::symlink_status(quarantine, ec))) return 0;
  // Listed first, then moved: the walk never sees its own folder change.
  std::vector<std::pair<fs::path, fs::file_status>> entries;
  for (fs::recursive_directory_iterator it(quarantine, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    // Folders are left out because the parents of each file are created when it is moved. A
    // symbolic link is listed as an entry of its own.
    if (!ec && !fs::is_directory(status)) entries.emplace_back(it->path(), status);
  }
  std::uint32_t moved = 0;
  // Filled at the first "worktrees/" entry and kept, failure included, so Git is asked at most
  // once however many registrations there are.
  std::optional<Result<fs::path>> common;
  for (const auto& [source, status] : entries) {
    const std::string relative = source.lexically_relative(quarantine).generic_string();
    fs::path home = git_dir;
    // For example, "worktrees/w1/gitdir" goes under the common Git folder, while "index.lock" goes
    // to the Git folder of the current worktree.
    if (relative.starts_with("worktrees/")) {
      if (!common) common = common_git_dir(run.ctx);
      if (!*common) {
        run.conflicts.push_back(relative + " could not be moved back from quarantine: " +
                                common->error().fmt_display());
        continue;
      }
      home = **common;
    }
    // Only a name that stays inside the Git folder, never through a link on the way.
    auto confined = exec::restoration::confined_archive_path(home, relative);
    if (!confined || relative.starts_with("../")) continue;
    const fs::path target = home / *confined;
    struct stat info {};
    // Something stands at the target. Identical content is skipped, a file still holding what the
    // operation wrote is replaced, and anything else is a conflict that leaves both copies where
    // they are.
    if (::lstat(target.c_str(), &info) == 0) {
      tar::Entry same;
      auto bytes = exec::restoration::read_file(source);
      if (fs::is_regular_file(status) && bytes) {
        same.bytes = std::move(*bytes);
        // The executable bit is copied from the file in place, so that bit cannot make the two
        // differ and the content decides.
        same.executable = (info.st_mode & S_IXUSR) != 0;
        if (exec::restoration::compare_untracked(target, same) ==
            exec::restoration::UntrackedOnDisk::Same)
          continue;
        // A file the operation rewrote in place goes back while it holds what it wrote.
        if (S_ISREG(info.st_mode) && still_as_written(written / relative, target)) {
          if (auto put = exec::restoration::write_through_lock(target, same.bytes); !put) {
            run.conflicts.push_back(relative + " could not be put back from quarantine: " +
                                    files::error_text(put.error()));
            continue;
          }
          // The quarantined copy is removed only after its bytes are in place. A failed removal is
          // ignored: a later restore finds both files the same and skips the entry.
          std::error_code gone;
          fs::remove(source, gone);
          ++moved;
          continue;
        }
      }
      run.conflicts.push_back(relative + " was not moved back from quarantine: another " +
                              relative + " stands in the Git folder now");
      continue;
    }
    std::error_code made;
    // The error is not examined here, because a parent folder that could not be made causes the
    // move to fail, and that is reported.
    fs::create_directories(target.parent_path(), made);
    if (auto back = files::move_entry_no_follow(source, target); !back) {
      run.conflicts.push_back(relative + " could not be moved back from quarantine: " +
                              files::error_text(back.error()));
      continue;
    }
    ++moved;
  }
  return moved;
}

// Markers and folders come before the quarantine. A marker that is both captured and quarantined
// with the same bytes is thus in place already, and return_quarantined skips it instead of
// counting it again.
Result<void> restore_operation_state(RestoreRun& run) {
  VNT_TRY(fs::path git_dir, git::resolve_git_dir(run.ctx));
  std::uint32_t restored = 0;
  for (std::string_view marker : kMarkers) {
    VNT_TRY(auto bytes, read(run, "operation-state/" + std::string(marker)));
    if (bytes && exec::restoration::write_through_lock(git_dir / marker, *bytes)) ++restored;
  }
  std::string folders;
  for (std::string_view folder : kOperationFolders) {
    VNT_TRY(bool written, restore_operation_folder(run, git_dir, folder));
    if (written) folders += ", " + std::string(folder) + "/";
  }
  // The list is built with a leading separator, which substr(2) drops: ", rebase-merge/" gives "2
  // operation marker(s) restored, with rebase-merge/".
  run.notes.push_back(std::to_string(restored) + " operation marker(s) restored" +
                      (folders.empty() ? "" : ", with " + folders.substr(2)));
  if (const std::uint32_t returned = return_quarantined(run, git_dir); returned > 0)
    run.notes.push_back(std::to_string(returned) + " file(s) moved back from quarantine");
  push_completed_step(run.operation, "restore-operation-state", std::nullopt);
  return Ok{};
}

}  // namespace

// The index domain must run before the working changes, which depend on the fields it leaves in
// the run. Config and Complete have no step here and succeed without doing anything.
Result<void> run_domain(RestoreRun& run, CapsuleDomain domain) {
  switch (domain) {
    case CapsuleDomain::Refs:
      return restore_refs(run);
    case CapsuleDomain::Index:
      return restore_index(run);
    case CapsuleDomain::StagedChanges:
      // The captured index already contains the staged changes, so applying the staged patch on
      // top would apply them a second time.
      if (run.index_selected) {
        run.notes.emplace_back("staged patch skipped: the exact index capture was restored");
        return Ok{};
      }
      restore_patch(run, "staged.patch", true, "restore-staged", "staged patch did not apply: ");
      return Ok{};
    case CapsuleDomain::WorkingChanges:
      // Both fields present means the captured index is in place and the tracked files can be
      // rebuilt from it; otherwise only the patch is applied to the tree as it stands.
      if (run.restored_index && run.tracked_before) return restore_tracked_files(run);
      return restore_working_patch(run);
    case CapsuleDomain::UntrackedFiles:
      return restore_untracked(run);
    case CapsuleDomain::OperationState:
      return restore_operation_state(run);
    case CapsuleDomain::Config:
    case CapsuleDomain::Complete:
      break;
  }
  return Ok{};
}

}  // namespace detail

// An upstream is written only where the branch exists and has neither setting now. Each branch is
// handled alone: trouble with one adds a conflict and the loop goes on.
UpstreamsPutBack put_back_upstreams(const git::GitContext& ctx, const std::vector<UnsetUpstream>& upstreams) {
  UpstreamsPutBack out;
  for (const UnsetUpstream& upstream : upstreams) {
    const std::string section = "branch." + upstream.branch;
    const std::string label = "the upstream of " + upstream.branch;
    // The branch becomes part of a config key, and the other values become arguments of a Git
    // command, so all are validated before any is used.
    if (!gitops::validate_branch_name(ctx, upstream.branch) ||
        (upstream.remote && !gitops::validate_git_argument(*upstream.remote, "remote name")) ||
        (upstream.merge && !gitops::validate_git_argument(*upstream.merge, "upstream ref"))) {
      out.conflicts.push_back(label + " could not be set again: the journaled values are not valid");
      continue;
    }
    auto branch = gitops::rev_parse_verify(ctx, "refs/heads/" + upstream.branch);
    auto remote = git::ops::config_get(ctx, section + ".remote");
    auto merge = git::ops::config_get(ctx, section + ".merge");
    if (!branch || !remote || !merge) {
      // When several reads failed, the first in the order branch, remote, merge is the one
      // reported.
      const VntError& error = !branch ? branch.error() : !remote ? remote.error() : merge.error();
      out.conflicts.push_back(label + " could not be set again: " + error.fmt_display());
      continue;
    }
    // Already as recorded, so there is nothing to count or note. An unset value equals an unset
    // one here.
    if (*remote == upstream.remote && *merge == upstream.merge) continue;
    // A single setting present now is enough to leave the branch alone: if the journal says
    // "origin" and the remote is now "fork", "fork" stays and a note says so.
    if (!*branch || *remote || *merge) {
      out.notes.push_back(label + (*branch ? " was set since the checkpoint" : " has no branch now") +
                          "; it was left as it is");
      continue;
    }
    bool written = true;
    for (const auto& [key, value] : {std::pair{".remote", upstream.remote}, std::pair{".merge", upstream.merge}}) {
      // A value that was not recorded was not set before, so its key stays unset.
      if (!value) continue;
      if (auto ran = git::ops::run_write(ctx, {"config", section + key, *value}, git::checked_write()); !ran) {
        out.conflicts.push_back(label + " could not be set again: " + ran.error().fmt_display());
        written = false;
        break;
      }
    }
    // Branches are counted, not keys: writing both the remote and the merge setting adds one.
    if (written) ++out.set;
  }
  return out;
}

Result<std::filesystem::path> common_git_dir(const git::GitContext& ctx) {
  VNT_TRY(const std::string named, git::ops::git_common_dir_text(ctx));
  const std::filesystem::path common(named);
  // Git may name the folder relative to where it ran, so ".git" becomes ".git" under the working
  // folder; an absolute answer is used as it is.
  return common.is_absolute() ? common : ctx.working_dir / common;
}

Result<void> apply_cached_patch(const checkpoint::CheckpointStore& store,
                                const git::GitContext& ctx, std::string_view repository_id,
                                std::string_view capsule_id, std::string_view file_name,
                                bool cached) {
  VNT_TRY(auto read, store.read_capsule_file(repository_id, capsule_id, file_name));
  // Nothing captured is success, not an error, so callers need not check whether the capsule has
  // the patch.
  if (!read || read->empty()) return Ok{};
  // Unmerged paths come back from the conflicted-files archive, not from their combined diff.
  const std::optional<std::string> patch =
      cached ? std::move(read) : exec::restoration::without_unmerged_sections(*read);
  // Dropping the unmerged sections can leave nothing to apply, and git apply reports an error on
  // input without a patch, so this ends as success first.
  if (exec::restoration::is_blank_patch(*patch)) return Ok{};
  auto file = exec::restoration::ScratchPatch::write(store, repository_id, file_name, *patch);
  if (!file) {
    // A failure with the scratch folder carries a ready error, returned unchanged; a failure
    // writing the file is wrapped into a store error.
    if (file.error().folder) return *file.error().folder;
    return store_error("cannot stage patch: " + files::error_text(file.error().error));
  }
  std::vector<std::string> options;
  // With this option Git applies the patch to the index alone and leaves the working-tree files
  // untouched.
  if (cached) options.push_back("--cached");
  VNT_TRY(git::GitOutput run, file->apply(ctx, options));
  // The line above handles a Git that could not be run. A nonzero exit code means Git ran and
  // refused the patch, and its own message goes into the error.
  if (run.exit_code != 0) return git_operation_error("restore", run.stderr_text);
  return Ok{};
}

// For a.txt the names tried are a.txt.restored, then a.txt.restored-2 up to a.txt.restored-99, and
// the first free one is returned. If all are taken, a random identifier ends the search without
// another check. Nothing is created here, so the name is not reserved for the caller.
std::filesystem::path collision_free_path(const std::filesystem::path& folder,
                                          std::string_view relative) {
  for (int n = 1; n <= 99; ++n) {
    const std::string suffix = n == 1 ? ".restored" : ".restored-" + std::to_string(n);
    std::filesystem::path candidate = folder / (std::string(relative) + suffix);
    if (!detail::exists_now(candidate)) return candidate;
  }
  return folder / (std::string(relative) + ".restored-" + crypto::uuid_v4());
}

}  // namespace vnt::orchestrator::restore
