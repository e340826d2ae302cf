// What the postcondition validator shares with its per-type check groups: the run's state
// (the records so far and whether one failed) and the groups themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/git-native-adapter/status_records.h"
#include "vantorel/operation-journal/operation_model.h"

namespace vnt::orchestrator::exec::checks {

// One validation run. HEAD is read once at the start and every check reuses it; `failed`
// only ever goes from false to true.
struct CheckRun {
  const git::GitContext& ctx;
  OperationRecord& operation;
  const std::vector<RefMovement>& preview_movements;
  std::optional<std::string> head_commit;
  std::vector<ValidationResult> results;
  bool failed = false;

  // Adds the record; a record that did not hold sets the failed flag.
  void add(std::string description, bool passed);
  // Adds the record and leaves the failed flag alone.
  void note(std::string description, bool passed);

  // The value as stored; none when the key is missing.
  std::optional<std::string> raw(std::string_view key) const;
  // The value as stored, or the empty text when the key is missing.
  std::string raw_or_empty(std::string_view key) const;
  std::optional<std::string> trimmed(std::string_view key) const;
  bool flag(std::string_view key) const;
};

// The checks of a commit or an amend, in their fixed order; may set the `after` of the
// first affected ref.
void check_commit(CheckRun& run);

// The group of the run's operation type; adds nothing for a type without one.
void check_operation_type(CheckRun& run);

// The per-type groups, each for the types its name says.
void check_paths(CheckRun& run);
void check_branch_tracking(CheckRun& run);
void check_lost_work_recover(CheckRun& run);
void check_push(CheckRun& run);
void check_remote_config(CheckRun& run);
void check_remote_branch_delete(CheckRun& run);
void check_stash(CheckRun& run);
void check_worktree(CheckRun& run);
void check_submodule_update(CheckRun& run);
void check_lfs_fetch(CheckRun& run);

// The value a read gave; none also when the read failed, so that a failed read passes no
// check that needs a value. Checks of absence use the helpers below instead.
std::optional<std::string> read_value(const Result<std::optional<std::string>>& read);
bool read_true(const Result<bool>& read);

// Negative answers that only Git's own "absent" proves; a run that failed proves nothing.
// `rev-parse --verify --quiet` exits 1 for a revision that does not resolve.
bool ref_proven_absent(const git::GitContext& ctx, std::string_view revision);
// `remote get-url` exits 2 for a remote that is not configured.
bool remote_proven_absent(const git::GitContext& ctx, std::string_view name);
// The branch has no "merge" entry in the repository's configuration (Git exits 1 for a
// missing key, 128 outside a repository).
bool upstream_proven_absent(const git::GitContext& ctx, std::string_view branch);
// The stash list was read and holds no entry with this id.
bool stash_proven_without(const git::GitContext& ctx, std::string_view id);

// Listing failed: false. With a path: an entry of exactly that path that is not initialised.
// Without one: at least one entry and none initialised.
bool submodules_deinitialized(bool listing_failed,
                              const std::vector<git::SubmoduleInfo>& entries,
                              const std::optional<std::string>& path);

// Path comparisons are exact: same bytes, same length.
bool all_requested_paths_staged(const git::RepositoryStatus& status,
                                const std::vector<std::string>& paths);
bool no_requested_path_staged(const git::RepositoryStatus& status,
                              const std::vector<std::string>& paths);
bool no_requested_path_changed(const git::RepositoryStatus& status,
                               const std::vector<std::string>& paths);

}  // namespace vnt::orchestrator::exec::checks
