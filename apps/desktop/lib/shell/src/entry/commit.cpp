#include "commit.h"

#include <string>
#include <utility>

#include "support.h"
#include "vantorel/app-core/commit_json.h"
#include "vantorel/git-native-adapter/conflict_json.h"

namespace vnt::shell::entry {
namespace {

core::CommitRequest core_request(requests::CommitRequest read) {
  return {std::move(read.request_id),
          std::move(read.message),
          std::move(read.description),
          read.amend,
          std::move(read.profile_id),
          std::move(read.new_branch_name),
          read.sign,
          std::move(read.expected_index_tree_oid),
          std::move(read.expected_staged_paths),
          std::move(read.expected_head_ref),
          std::move(read.expected_head_oid)};
}

}  // namespace

void repository_commit(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = argument_or_answer<std::string>(call, "repoId");
  if (!repo_id) return;
  auto request = argument_or_answer<requests::CommitRequest>(call, "request");
  if (!request) return;
  auto result = core->repository_commit(*repo_id, core_request(std::move(*request)));
  if (!result) return answer_error(call, result.error());
  answer_json(call, json::to_json(*result));
}

void repository_resolve_conflict(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = argument_or_answer<std::string>(call, "repoId");
  if (!repo_id) return;
  auto request = argument_or_answer<git::ConflictResolutionRequest>(call, "request");
  if (!request) return;
  auto result = core->repository_resolve_conflict(*repo_id, *request);
  if (!result) return answer_error(call, result.error());
  answer_json(call, json::to_json(*result));
}

}  // namespace vnt::shell::entry
