// The repository status record and its members: what the status screen, the planner and the
// executor share about a repository's working state. Records own their texts and lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vnt::git {

// What changed about one path. Also the kind of a file diff. The wire texts are lower-case
// and kebab-case ("modified", "typechange", ...).
enum class ChangeKind {
  Modified,
  Added,
  Deleted,
  Renamed,
  Copied,
  Typechange,
  Untracked,
  Ignored,
  Conflicted,
  Submodule,
};

enum class ConflictKind { Content, AddAdd, DeleteModify, Submodule };

std::string_view change_kind_text(ChangeKind kind);
std::string_view conflict_kind_text(ConflictKind kind);

// One path in one of the status lists.
struct StatusEntry {
  // The path's byte form (path_bytes.h); a staged and an unstaged entry of one path share it.
  std::string id;
  std::string path;  // Git's bytes; the JSON form writes them as lossy display text
  std::optional<std::string> old_path;
  ChangeKind kind = ChangeKind::Modified;
  bool staged = false;
  std::optional<ConflictKind> conflict_kind;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  bool is_binary = false;
  bool is_lfs = false;
  std::optional<std::string> submodule_repo_id;
  // The byte forms of path and old_path where the display text does not name the bytes.
  std::optional<std::string> raw_path;
  std::optional<std::string> raw_old_path;

  friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// HEAD on a branch: `ref` is "refs/heads/" + the branch name.
struct BranchHead {
  std::string ref;
  friend bool operator==(const BranchHead&, const BranchHead&) = default;
};

// HEAD detached: `oid` is its commit, empty when none is known.
struct DetachedHead {
  std::string oid;
  friend bool operator==(const DetachedHead&, const DetachedHead&) = default;
};

using HeadState = std::variant<BranchHead, DetachedHead>;

struct UpstreamStatus {
  uint32_t ahead = 0;
  uint32_t behind = 0;
  bool diverged = false;
  std::string ref;
  // When the status was read (not when the upstream was last fetched).
  std::string last_fetched_at;

  friend bool operator==(const UpstreamStatus&, const UpstreamStatus&) = default;
};

struct StashEntry {
  uint32_t index = 0;  // the n of stash@{n}; 0 is the newest
  std::string oid;
  std::string message;  // the subject without "WIP on <branch>: " or "On <branch>: "
  std::optional<std::string> branch;
  std::string created_at;  // committer date, strict ISO 8601 as Git printed it
  bool includes_untracked = false;
  uint32_t changed_files = 0;  // untracked files included; 0 when unknown
  std::optional<std::string> base_oid;

  friend bool operator==(const StashEntry&, const StashEntry&) = default;
};

enum class PrunableReason { Moved, Missing, Stale };
std::string_view prunable_reason_text(PrunableReason reason);

struct WorktreeInfo {
  std::string id;  // the path's byte form (path_bytes.h)
  std::string path;  // Git's bytes; the JSON form writes them as display text
  std::optional<std::string> branch_ref;
  std::string head_oid;
  bool is_main = false;
  bool locked = false;
  std::optional<PrunableReason> prunable_reason;
  bool is_agent_session = false;
  uint32_t dirty_files = 0;
  std::optional<std::string> raw_path;  // the byte form where the display text is not it

  friend bool operator==(const WorktreeInfo&, const WorktreeInfo&) = default;
};

struct SubmoduleInfo {
  std::string path;  // Git's bytes; the JSON form writes them as display text
  std::string url;  // credentials removed; empty when none is configured
  std::string recorded_oid;
  std::optional<std::string> current_oid;  // absent when not initialized
  bool initialized = false;
  bool dirty = false;
  std::optional<std::string> branch;
  std::optional<std::string> raw_path;  // the byte form where the display text is not it

  friend bool operator==(const SubmoduleInfo&, const SubmoduleInfo&) = default;
};

enum class InProgressKind { Merge, Rebase, CherryPick, Revert, Bisect, Apply, Am };
std::string_view in_progress_kind_text(InProgressKind kind);

struct OperationStep {
  uint32_t current = 0;
  uint32_t total = 0;
  friend bool operator==(const OperationStep&, const OperationStep&) = default;
};

struct OperationInProgress {
  InProgressKind kind = InProgressKind::Merge;
  std::optional<std::string> onto_ref;
  std::optional<OperationStep> step;
  std::vector<std::string> conflicted_paths;  // Git's bytes
  bool can_continue = false;
  bool can_abort = false;
  std::optional<bool> can_skip;
  // The byte form of every conflicted path when any display text is not its own.
  std::optional<std::vector<std::string>> raw_conflicted_paths;

  friend bool operator==(const OperationInProgress&, const OperationInProgress&) = default;
};

struct RepositoryStatus {
  HeadState head = DetachedHead{};
  std::optional<std::string> head_oid;
  std::optional<UpstreamStatus> upstream;
  std::optional<std::string> index_tree_oid;
  std::vector<StatusEntry> staged;
  std::vector<StatusEntry> unstaged;
  std::vector<StatusEntry> untracked;
  std::vector<StatusEntry> conflicted;
  std::vector<StashEntry> stashes;
  bool diffstat_omitted = false;
  std::vector<WorktreeInfo> worktrees;
  std::vector<SubmoduleInfo> submodules;
  std::optional<OperationInProgress> in_progress;
  bool is_shallow = false;
  bool is_partial_clone = false;
  bool sparse_checkout = false;

  friend bool operator==(const RepositoryStatus&, const RepositoryStatus&) = default;
};

}  // namespace vnt::git
