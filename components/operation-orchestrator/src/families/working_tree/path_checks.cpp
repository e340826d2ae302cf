// Stage, unstage and discard: the requested paths (or the reviewed lines of one file) left
// the state the user reviewed.
#include <algorithm>

#include "families/working_tree/working_tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/parameters.h"

namespace vnt::orchestrator::exec::checks {
namespace {

bool lists_path(const std::vector<git::StatusEntry>& entries, const std::string& path) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const git::StatusEntry& entry) { return entry.path == path; });
}

// Applying the selected lines changes the file's diff, so its state token moves on.
bool selection_applied(const CheckRun& run) {
  auto request = commands::partial_diff_param(run.operation.input_parameters);
  if (!request || !*request) return false;
  auto path = git::requested_path(**request);
  if (!path) return false;
  auto diff = git::ops::file_diff(run.ctx, *path, (*request)->staged, std::nullopt);
  return diff && diff->state_token != (*request)->expected_state_token;
}

}  // namespace

bool all_requested_paths_staged(const git::RepositoryStatus& status,
                                const std::vector<std::string>& paths) {
  return std::all_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return lists_path(status.staged, path); });
}

bool no_requested_path_staged(const git::RepositoryStatus& status,
                              const std::vector<std::string>& paths) {
  return std::none_of(paths.begin(), paths.end(),
                      [&](const std::string& path) { return lists_path(status.staged, path); });
}

bool no_requested_path_changed(const git::RepositoryStatus& status,
                               const std::vector<std::string>& paths) {
  return std::none_of(paths.begin(), paths.end(), [&](const std::string& path) {
    return lists_path(status.unstaged, path) || lists_path(status.untracked, path);
  });
}

void check_paths(CheckRun& run) {
  if (run.raw("partialDiff")) {
    run.add("The reviewed index/worktree state changed after Git applied the selected patch",
            selection_applied(run));
    return;
  }
  auto paths = gitops::parse_paths_parameter(run.operation.input_parameters);
  // The lists the validator's one status reading gives: the index and the working files
  // have not moved since the step, and the repository is still held.
  auto status = run.status();
  const bool read = paths && status;
  switch (run.operation.type) {
    case OperationType::Stage:
      run.add("Every requested path is present in the staged index",
              read && all_requested_paths_staged(*status, *paths));
      return;
    case OperationType::Unstage:
      run.add("Every requested path no longer has staged changes",
              read && no_requested_path_staged(*status, *paths));
      return;
    default:
      run.add("Every requested path no longer has unstaged or untracked changes",
              read && no_requested_path_changed(*status, *paths));
      return;
  }
}

}  // namespace vnt::orchestrator::exec::checks
