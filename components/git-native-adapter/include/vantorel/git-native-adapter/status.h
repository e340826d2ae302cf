// Repository status: the porcelain v2 parser, the consistent capture behind the status
// screen, the plain status runs and the detection of an operation in progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

// Reads the output of `git status --porcelain=v2 -z` (with or without --branch and
// --untracked-files=all). Never fails: what does not fit is skipped or defaulted. Fills
// head, headOid, upstream (lastFetchedAt is the time of parsing) and the four lists; every
// other field keeps its initial value.
RepositoryStatus parse_porcelain_v2_status(std::string_view output);

// The operation that the marker files in `git_dir` say is under way; nothing when there is
// none. Reads file-system metadata only; a path that cannot be examined counts as absent.
// Never answers Apply: that comes from unmerged entries without any marker.
std::optional<InProgressKind> detect_operation_marker(const std::filesystem::path& git_dir);

// The record of the operation under way, from the marker kind and the status's conflicted
// entries: Apply when there is no marker but a conflicted entry, nothing when neither.
std::optional<OperationInProgress> build_operation_in_progress(
    std::optional<InProgressKind> marker, const std::vector<StatusEntry>& conflicted);

// `status --porcelain=v2 -z` for a caller that keeps Git's refusal as what it learned (the
// doctor's evidence records it).
struct PorcelainStatusAnswer {
  std::string records;  // standard output of a run that exited 0, as read
  // Git's redacted standard error when it exited otherwise; `records` is then empty.
  std::optional<std::string> refusal;
};

// What a repository status read established on its way besides the record, for another
// reader of the same request that would otherwise ask Git the same questions (the flight
// recorder's state snapshot). Filled only by a read that succeeded; each part only where the
// read itself established it. It describes the moment of that read: nothing of it may be
// kept for a later request.
struct StatusReadings {
  // The Git directory the status was read in.
  std::filesystem::path git_dir;
  // The standard output of the returned reading's
  // `status --porcelain=v2 --branch --untracked-files=all -z`, as read.
  std::string porcelain_output;
  // No stash ref exists (loose, packed or in a reftable): the stash list is empty.
  bool no_stash_ref = false;
  // The registered worktrees as `worktree list --porcelain -z` names them, where the read
  // established them without Git: the main worktree alone.
  std::optional<std::vector<std::string>> worktree_paths;
};

// The records of porcelain v2 status output without its "# branch." headers: what the same
// run without "--branch" prints.
std::string_view porcelain_records_without_branch(std::string_view output);

namespace ops {

// The status of a repository read so that it can be trusted: twice around the tree id of a
// private copy of the index, retried while the index, HEAD or the staged list move (at most
// three attempts). Adds the local-upstream correction and line counts (omitted above 1000
// staged plus unstaged entries). Leaves stashes, worktrees, submodules, the operation in
// progress and the repository-shape flags at their initial values. Every Git failure ends
// the capture with that error; no snapshot folder outlives the call.
Result<RepositoryStatus> capture_status(const GitContext& ctx);

// The tree id that the index would write (40 or 64 hex digits as Git printed them),
// computed on a private copy of the index so that the repository's own index is never
// locked or rewritten.
Result<std::string> write_index_snapshot_tree(const GitContext& ctx);

// Runs the plain status command ("--branch" only when asked) and returns its output
// unparsed; a non-zero exit is an error.
Result<GitOutput> status_porcelain_v2(const GitContext& ctx, bool with_branch);

// A run that could not complete (start, time-out, signal, cap) is an error.
Result<PorcelainStatusAnswer> porcelain_status_answer(const GitContext& ctx);

// Which operation is under way: a marker in the Git directory, else Apply when the index
// holds unmerged entries, else nothing.
Result<std::optional<InProgressKind>> read_worktree_status(const GitContext& ctx);

// Completes a captured status with the stashes, worktrees, submodules, the operation in
// progress and the shallow, partial-clone and sparse-checkout flags. Every Git run that
// fails is an error (a configuration key that is not set is not a failure); the record may
// then already hold some new lists.
Result<void> sparse_shallow_info(const GitContext& ctx, RepositoryStatus& status);

// capture_status completed as sparse_shallow_info does, with the completion's listings run
// while the capture runs. The capture's error comes first, then the completion's. When
// `readings` is given and the read succeeds, it receives what the read established.
Result<RepositoryStatus> repository_status(const GitContext& ctx,
                                           StatusReadings* readings = nullptr);

// Which files outside the index a listing names.
enum class OutsideIndex {
  Untracked,  // `ls-files --others --exclude-standard -z`
  Ignored,    // `ls-files --others --ignored --exclude-standard -z`
};

// The paths of the files outside the index, as Git printed them (raw bytes, relative to the
// working folder, in Git's order; empty items dropped). A non-zero exit is an error.
Result<std::vector<std::string>> list_outside_index(const GitContext& ctx, OutsideIndex which);

// The paths the index holds unmerged entries for (`ls-files --unmerged -z`), each once, as
// raw bytes in Git's order. A non-zero exit is an error, never "no conflict".
Result<std::vector<std::string>> unmerged_paths(const GitContext& ctx);
// How many unmerged entries (stages 1 to 3) the index holds, by the same listing and rule.
Result<uint32_t> unmerged_entry_count(const GitContext& ctx);

}  // namespace ops

// The paths of NUL-separated output (`-z` listings), each as Git's bytes, in order, empty
// items dropped. Never fails.
std::vector<std::string> parse_nul_paths(std::string_view bytes);

namespace ops {

// Paths with changes, each as Git's bytes, in Git's order, empty items dropped; a non-zero
// exit is an error, never an empty list. Staged: `diff --cached --name-only -z`; unstaged:
// `diff --name-only -z`; added to the index since `tree` (a commit or tree id):
// `diff-index --cached --name-only --diff-filter=A -z <tree> --`.
Result<std::vector<std::string>> staged_paths(const GitContext& ctx);
Result<std::vector<std::string>> unstaged_paths(const GitContext& ctx);
Result<std::vector<std::string>> paths_added_to_index_since(const GitContext& ctx,
                                                            std::string_view tree);

// Whether the index holds exactly `tree` (`diff-index --cached --quiet <tree> --`): false where
// Git says it differs (exit 1); any other end of the run is an error.
Result<bool> index_matches_tree(const GitContext& ctx, std::string_view tree);

// The index's entries under `paths` as `ls-files -z -- <paths>` names them, the paths taken
// literally: raw bytes in Git's order, empty items dropped. A non-zero exit is an error.
Result<std::vector<std::string>> list_index_paths(const GitContext& ctx,
                                                  const std::vector<std::string>& paths);

// One path that differs between a tree and what it is compared with, by Git's name-status
// letter ('A' added, 'D' deleted, 'M' modified, 'T' type changed, 'U' unmerged); the path is
// Git's bytes. Renames are not paired: a moved file is its deletion and its addition.
struct TreeChange {
  char status = 'M';
  std::string path;
  friend bool operator==(const TreeChange&, const TreeChange&) = default;
};

// What differs from `tree` (a commit or tree id): in the index
// (`diff --cached --name-status --no-renames -z <tree> --`), or in the working tree's tracked
// files (`diff --name-status --no-renames -z <tree> --`, read on a locked copy of the index so
// that Git's refresh writes nothing). From one tree to another:
// `diff-tree -r --name-status --no-renames -z <from> <to> --`. A tree text that is empty or
// begins with "-" is refused (VNT-OPERATION-0002) before Git runs; a non-zero exit is an error.
Result<std::vector<TreeChange>> index_changes_against(const GitContext& ctx, std::string_view tree);
Result<std::vector<TreeChange>> worktree_changes_against(const GitContext& ctx,
                                                         std::string_view tree);
Result<std::vector<TreeChange>> tree_changes(const GitContext& ctx, std::string_view from,
                                             std::string_view to);

// Whether the repository is shallow (`rev-parse --is-shallow-repository` answers "true"). A
// non-zero exit is an error.
Result<bool> is_shallow_repository(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
