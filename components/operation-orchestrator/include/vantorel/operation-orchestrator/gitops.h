// The small read-only questions that planning, the step builder, execution, rehearsal and
// the doctor ask a repository through Git, the checks that guard values before they reach a
// Git command line, and two text functions for short ids and short ref names.
//
// Every probe asks its questions one after the other through the adapter's queries (30 s,
// 8 MiB) in the given context, and changes nothing. Unless a function returns a Result, it
// never fails: when Git gives no answer (it could not start, timed out, overflowed
// its cap or exited otherwise than required) the answer is absent, false, zero or empty, and
// the caller treats that as a negative answer. A revision, ref or name that a caller passes
// reaches Git after "--end-of-options" wherever the command reads one, so it can never be
// taken for an option.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::gitops {

// One commit of a listing, both texts exactly as Git printed them (the subject untrimmed).
using CommitLine = git::CommitLine;

struct WorkingTreeCounts {
  uint64_t staged = 0;
  uint64_t unstaged = 0;
  uint64_t untracked = 0;
  uint64_t conflicted = 0;
  friend bool operator==(const WorkingTreeCounts&, const WorkingTreeCounts&) = default;
};

// Which branch HEAD stands on ("refs/heads/…", or "HEAD" when detached) and the commit it
// names (absent on a branch without commits).
struct HeadCommitBasis {
  std::string head_ref;
  std::optional<std::string> head_oid;
  friend bool operator==(const HeadCommitBasis&, const HeadCommitBasis&) = default;
};

// The commits only a tip reaches: how many, and the newest ten of them.
struct UnreachableSample {
  uint64_t total = 0;
  std::vector<CommitLine> commits;
  friend bool operator==(const UnreachableSample&, const UnreachableSample&) = default;
};

// ---------------------------------------------------------------------------------------
// References and revisions

// The questions below answer absent (or false) only when Git says so: a revision that does
// not resolve, a detached HEAD, a branch without upstream, a remote that is not configured.
// Any other failure of the run (another exit, a signal, the deadline, the cap) is returned.
//
// The trimmed id that `rev-parse --verify --quiet` prints.
Result<std::optional<std::string>> rev_parse_verify(const git::GitContext& ctx,
                                                    std::string_view revision);
// The short name of HEAD's branch, also for a branch without commits; absent when detached.
Result<std::optional<std::string>> current_branch(const git::GitContext& ctx);
// "refs/heads/{branch}", or "HEAD" when detached.
Result<std::string> head_ref_name(const git::GitContext& ctx);
// The upstream's short name, such as "origin/main"; absent also when the branch does not
// exist or its tracking ref does not.
Result<std::optional<std::string>> branch_upstream(const git::GitContext& ctx,
                                                   std::string_view branch);
Result<std::optional<std::string>> current_branch_upstream(const git::GitContext& ctx);
Result<bool> local_branch_exists(const git::GitContext& ctx, std::string_view name);
// Success when the reference resolves to a commit; VNT-OPERATION-0002 "\"{reference}\" does
// not resolve to a commit", the argument check's refusal (label "reference"), or Git's failure.
Result<void> resolve_commit(const git::GitContext& ctx, std::string_view reference);
Result<std::optional<std::string>> remote_url(const git::GitContext& ctx, std::string_view name,
                                              bool push);
Result<bool> remote_exists(const git::GitContext& ctx, std::string_view name);
// Every ref of the repository except `excluded`, in Git's order; a listing Git could not
// make is its error.
Result<std::vector<std::string>> other_ref_names(const git::GitContext& ctx,
                                                 std::string_view excluded);
// The first remote-tracking ref (full name) that already contains `commit`; one ancestry
// run per ref until the first hit. Runs nothing for an empty commit text (absent). A listing
// or an ancestry run that failed is Git's error, never "not published".
Result<std::optional<std::string>> remote_ref_containing(const git::GitContext& ctx,
                                                         std::string_view commit);
// True when Git says `a` is an ancestor of `b` (exit 0), false when it says not (exit 1,
// nothing on standard error); any other end of the run, such as a revision that does not
// resolve, is Git's error.
Result<bool> is_ancestor(const git::GitContext& ctx, std::string_view a, std::string_view b);
// True when a stash entry's id equals `id` byte for byte.
bool stash_contains(const git::GitContext& ctx, std::string_view id);

// ---------------------------------------------------------------------------------------
// Commits and counts

// An optional "+" and decimal digits only, at most `max`; anything else reads as 0.
uint64_t read_decimal_count(std::string_view text, uint64_t max);
// The counts and the listing below must exit 0: a run that failed (a side of the range that
// does not resolve, history Git cannot walk, a child that could not start, the deadline) is
// Git's error, never a count of 0 or an empty list. A caller for whom a side that does not
// resolve means "nothing" asks whether it resolves first.
//
// `rev-list --count` of the range, its output read by read_decimal_count.
Result<uint32_t> count_revisions(const git::GitContext& ctx, std::string_view range);
// (ahead, behind) of HEAD against the upstream: the counts of "{upstream}..HEAD" and
// "HEAD..{upstream}". HEAD must name a commit.
Result<std::pair<uint32_t, uint32_t>> ahead_behind(const git::GitContext& ctx,
                                                   std::string_view upstream);
// The same counts for `local` (HEAD or a branch ref). When the caller found that `local`
// names no commit yet (`local_is_born` false: a branch without commits), it is 0 ahead and
// behind by the upstream's whole history.
Result<std::pair<uint32_t, uint32_t>> ahead_behind_of(const git::GitContext& ctx,
                                                      std::string_view local, bool local_is_born,
                                                      std::string_view upstream);
// The oldest `limit` commits of base..tip, oldest first. Git lists the whole range, of which
// only the first `limit` lines are kept, so a long range is no output overflow; a line
// without the 0x1F separator is skipped but still counts toward the limit.
Result<std::vector<CommitLine>> commits_in_range(const git::GitContext& ctx, std::string_view base,
                                                 std::string_view tip, std::size_t limit);
// The commits `tip` reaches and none of `refs` and `extra` do. The refs and ids come from
// Git itself (see other_ref_names), so they are passed without further checks. Both runs
// must exit 0: a failed one is Git's error, never a count of 0.
Result<UnreachableSample> unreachable_commits(const git::GitContext& ctx, std::string_view tip,
                                              const std::vector<std::string>& refs,
                                              const std::vector<std::string>& extra);
// The commit's parents in Git's order (empty for a root commit). Fails with the argument
// check (label "commit id"), with Git's failure, or with a "commit basis" error when Git's
// answer is not a list of full object ids.
Result<std::vector<std::string>> read_commit_parents(const git::GitContext& ctx,
                                                     std::string_view commit);
// True when the commit object carries a "gpgsig " header line.
bool commit_has_signature(const git::GitContext& ctx, std::string_view commit);

// ---------------------------------------------------------------------------------------
// Working tree

// Counts the entries of `status --porcelain=v2 -z` output (see working_tree_counts).
WorkingTreeCounts count_status_entries(std::string_view porcelain_v2);
// A status that cannot be read is an error: zeros would plan against a clean tree that may
// not be.
Result<WorkingTreeCounts> working_tree_counts(const git::GitContext& ctx);
// The conflicted (unmerged) paths of `status --porcelain=v2 -z` output, in Git's order.
std::vector<std::string> unmerged_status_paths(std::string_view porcelain_v2);
// The conflicted paths of the index (its unmerged entries), each once, in Git's order; a
// listing that cannot be read is an error.
Result<std::vector<std::string>> conflicted_paths(const git::GitContext& ctx);
// The path lists return Git's failure: an empty list would preview nothing to overwrite,
// delete or commit where Git could not say.
Result<std::vector<std::string>> staged_paths(const git::GitContext& ctx);
Result<std::vector<std::string>> unstaged_paths(const git::GitContext& ctx);
// The files an operation that puts the working tree at another tree overwrites and deletes,
// as Git answers it for that tree: each path once, in one of the two lists, sorted by its
// bytes, in its byte form (as every preview's paths). A Git run that fails is its error.
struct FilesTouched {
  std::vector<std::string> overwritten;
  std::vector<std::string> deleted;
};
// A hard reset to `target` (a rebase's abort returns there too): the index and the working
// tree compared with it. A path the target lacks is deleted; any other difference is
// overwritten, and so is a file on disk where the target has a file the index does not track.
Result<FilesTouched> files_touched_by_reset(const git::GitContext& ctx, std::string_view target);
// A checkout from `from` to `to` that carries local changes: the two trees compared. A path
// `to` lacks is deleted; a path that changes, or that `to` adds where a file lies on disk
// (an ignored one, which checkout replaces), is overwritten.
Result<FilesTouched> files_touched_by_checkout(const git::GitContext& ctx, std::string_view from,
                                               std::string_view to);
// An abort that resets the index to HEAD and keeps the unstaged changes of other files (a
// merge, cherry-pick, revert or apply stopped for conflicts): what the index holds beyond HEAD.
Result<FilesTouched> files_touched_by_merge_reset(const git::GitContext& ctx);
// The in-progress check itself: the kind under way (merge, rebase, patch application,
// cherry-pick, revert, bisect, unmerged entries) or none; the check's failure is an error.
Result<bool> check_operation_in_progress(const git::GitContext& ctx);
// The same with the unmerged entries taken from a status read at this moment
// (`status --porcelain=v2 -z` output), when that read succeeded; a status that failed (a bare
// repository has none) leaves them to the index's own listing.
Result<bool> check_operation_in_progress(const git::GitContext& ctx,
                                         const Result<git::GitOutput>& status);
// check_operation_in_progress, a failed check answering false.
bool operation_in_progress(const git::GitContext& ctx);
// Files without an extension in the Git directory's "hooks" folder (links followed); a
// name has an extension when it holds a dot after its first character; an entry whose kind
// cannot be read is skipped. 0 without a hooks folder; a Git directory that Git cannot name
// is Git's error, and a hooks folder that is there but cannot be listed is VNT-OPERATION-0001
// ("hook count").
Result<uint64_t> count_repo_hooks(const git::GitContext& ctx);

// ---------------------------------------------------------------------------------------
// Worktrees and submodules

// The first worktree whose folder is the same path as `path`; a listing that failed is
// Git's error, never "no such worktree".
Result<std::optional<git::WorktreeInfo>> find_worktree(const git::GitContext& ctx,
                                                       std::string_view path);
// Equal components, or else equal canonical paths (links resolved); false when either
// cannot be made canonical.
bool same_path(std::string_view a, std::string_view b);
// The folder of a worktree other than the current one that has `branch` checked out; a
// listing that failed is Git's error.
Result<std::optional<std::string>> worktree_holding_branch(const git::GitContext& ctx,
                                                           std::string_view branch);
uint64_t count_prunable_worktrees(const std::vector<git::WorktreeInfo>& entries);
// Paths of the dirty submodules, in list order; with a filter only the one of that path.
std::vector<std::string> dirty_submodules(const std::vector<git::SubmoduleInfo>& entries,
                                          const std::optional<std::string>& filter);

// ---------------------------------------------------------------------------------------
// Argument checks (VNT-OPERATION-0002 unless said otherwise)

// Refuses a leading "-" ("{label} must not start with '-'"), checked first, then any C0 or
// C1 control character or DEL ("{label} contains control characters"). Empty passes.
Result<void> validate_git_argument(std::string_view text, std::string_view label);
// Exactly 40 or 64 ASCII hex digits of either case: a full SHA-1 or SHA-256 object id.
using git::is_full_object_id;
// 4 to 64 ASCII hex digits of either case, else "\"{text}\" is not a commit id".
Result<void> validate_commit_id(std::string_view text);
// validate_git_argument ("branch name"), then Git's `check-ref-format --branch`; else
// "\"{name}\" is not a valid branch name", also when Git cannot run.
Result<void> validate_branch_name(const git::GitContext& ctx, std::string_view name);
// The adapter's remote-name check first, then Git's `check-ref-format` of
// "refs/remotes/{trimmed name}/vantorel-probe"; else "that remote name is not usable".
Result<void> validate_usable_remote_name(const git::GitContext& ctx, std::string_view name);
// A local branch ref that Git accepts; else a "commit basis" error (VNT-OPERATION-0001)
// naming the ref. A failed Git run is returned.
Result<void> validate_head_branch_ref(const git::GitContext& ctx, std::string_view ref);

// Which branch ref HEAD stands on and which commit it names, or why no commit can be built
// on it: Git's own failure (VNT-GIT-RUNTIME-*) or a "commit basis" error. Up to five runs.
Result<HeadCommitBasis> head_commit_basis(const git::GitContext& ctx);

// ---------------------------------------------------------------------------------------
// Text functions

// The first 7 characters of the id (characters, not bytes), "(unknown)" when absent.
std::string short_oid(const std::optional<std::string>& id);
// Without one leading "refs/heads/", else "refs/remotes/", else "refs/tags/".
std::string short_ref_name(std::string_view ref);

}  // namespace vnt::orchestrator::gitops
