#include "commit.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/commit_json.h"
#include "vantorel/git-native-adapter/conflict_json.h"

namespace vnt::shell::entry {

void repository_commit(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto request = read_argument<core::CommitRequest>(call, "request");
  if (!request) return;
  answer_result(call, core->repository_commit(*repo_id, *request));
}

void repository_resolve_conflict(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto request = read_argument<git::ConflictResolutionRequest>(call, "request");
  if (!request) return;
  answer_result(call, core->repository_resolve_conflict(*repo_id, *request));
}

}  // namespace vnt::shell::entry
