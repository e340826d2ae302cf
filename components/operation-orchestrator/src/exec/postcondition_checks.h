// What the postcondition validator shares with the families' check groups: the run's state
// (the records so far and whether one failed) and the reads the groups trust. Each family
// declares its groups in its folder's header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::orchestrator::exec::checks {

// One validation run. HEAD is read once at the start and every check reuses it, and so is
// the one status of the index and the working tree (read beside the checks): nothing writes
// between the checks, so every check that asks about the index or the working files is
// answered from that one reading. `failed` only ever goes from false to true.
struct CheckRun {
  const git::GitContext& ctx;
  OperationRecord& operation;
  const std::vector<RefMovement>& preview_movements;
  std::optional<std::string> head_commit;
  // `status --porcelain=v2 --untracked-files=all -z`, without optional locks.
  tasks::SharedPart<Result<git::GitOutput>> status_read;
  std::vector<ValidationResult> results;
  bool failed = false;

  // The staged, unstaged, untracked and conflicted entries of the run's status reading, or
  // the error of that reading.
  Result<git::RepositoryStatus> status() const;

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

// The group of the run's operation type; adds nothing for a type without one.
void check_group(CheckRun& run);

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

}  // namespace vnt::orchestrator::exec::checks
