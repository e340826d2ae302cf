#include "views.h"

#include <cstdint>
#include <string>

#include "support.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/git-native-adapter/diff_json.h"
#include "vantorel/git-native-adapter/lfs_json.h"
#include "vantorel/git-native-adapter/log_json.h"
#include "vantorel/git-native-adapter/status_json.h"

namespace vnt::shell::entry {

void repository_open(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::repository_open);
}

void repository_status(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::repository_status);
}

void repository_refs(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::repository_refs);
}

void submodule_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::submodule_list);
}

void lfs_status(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::lfs_status);
}

void repository_fetch(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::repository_fetch);
}

void repository_diff(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto file_id = read_argument<std::string>(call, "fileId");
  if (!file_id) return;
  auto staged = read_argument<bool>(call, "staged");
  if (!staged) return;
  auto options = read_optional_argument<DiffDisplayOptions>(call, "displayOptions");
  if (!options) return;
  answer_result(call, core->repository_diff(*repo_id, *file_id, *staged, *options));
}

void repository_conflict_file(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto path = read_path_argument(call);
  if (!path) return;
  answer_result(call, core->repository_conflict_file(*repo_id, *path));
}

void repository_log(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto offset = read_argument<std::uint64_t>(call, "offset");
  if (!offset) return;
  auto limit = read_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call, core->repository_log(*repo_id, *offset, *limit));
}

void repository_reflog(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto limit = read_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call, core->repository_reflog(*repo_id, *limit));
}

void repository_file_history(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto path = read_path_argument(call);
  if (!path) return;
  auto limit = read_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call, core->repository_file_history(*repo_id, *limit, *path));
}

void repository_show(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto oid = read_argument<std::string>(call, "oid");
  if (!oid) return;
  answer_result(call, core->repository_show(*repo_id, *oid));
}

void repository_commit_file_diff(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto oid = read_argument<std::string>(call, "oid");
  if (!oid) return;
  auto path = read_path_argument(call);
  if (!path) return;
  auto options = read_optional_argument<DiffDisplayOptions>(call, "displayOptions");
  if (!options) return;
  answer_result(call, core->repository_commit_file_diff(*repo_id, *path, *oid, *options));
}

void watch_set(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto enabled = read_argument<bool>(call, "enabled");
  if (!enabled) return;
  answer_result(call, core->watch_set(*repo_id, *enabled));
}

void repository_compare(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto base_ref = read_argument<std::string>(call, "baseRef");
  if (!base_ref) return;
  auto head_ref = read_argument<std::string>(call, "headRef");
  if (!head_ref) return;
  answer_result(call, core->repository_compare(*repo_id, *base_ref, *head_ref));
}

void repository_compare_diff(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto base_ref = read_argument<std::string>(call, "baseRef");
  if (!base_ref) return;
  auto head_ref = read_argument<std::string>(call, "headRef");
  if (!head_ref) return;
  auto path = read_path_argument(call);
  if (!path) return;
  auto options = read_optional_argument<DiffDisplayOptions>(call, "displayOptions");
  if (!options) return;
  answer_result(call,
                core->repository_compare_diff(*repo_id, *path, *options, *base_ref, *head_ref));
}

void repository_test_remote(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto remote = read_argument<std::string>(call, "remote");
  if (!remote) return;
  answer_result(call, core->repository_test_remote(*repo_id, *remote));
}

}  // namespace vnt::shell::entry
