#include "views.h"

#include <cstdint>
#include <optional>
#include <string>

#include "support.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/git-native-adapter/diff_json.h"
#include "vantorel/git-native-adapter/log_json.h"
#include "vantorel/git-native-adapter/status_json.h"

namespace vnt::shell::entry {
namespace {

using requests::from_optional_command_arg;

bool read_display_options(CommandInvocation& call, std::optional<DiffDisplayOptions>& into) {
  auto read = from_optional_command_arg<DiffDisplayOptions>(call_of(call), "displayOptions");
  if (!read) {
    call.reply.answer(CommandReply::failure(read.error().to_json()));
    return false;
  }
  into = std::move(*read);
  return true;
}

// The commands that need nothing but the repository id.
template <class Method>
void with_repository(const ShellState& state, CommandInvocation& call, Method method) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  if (!read_arg(call, "repoId", repo_id)) return;
  answer_result(call, ((*core).*method)(repo_id));
}

}  // namespace

void repository_open(const ShellState& state, CommandInvocation& call) {
  with_repository(state, call, &core::AppCore::repository_open);
}

void repository_status(const ShellState& state, CommandInvocation& call) {
  with_repository(state, call, &core::AppCore::repository_status);
}

void repository_refs(const ShellState& state, CommandInvocation& call) {
  with_repository(state, call, &core::AppCore::repository_refs);
}

void submodule_list(const ShellState& state, CommandInvocation& call) {
  with_repository(state, call, &core::AppCore::submodule_list);
}

void repository_fetch(const ShellState& state, CommandInvocation& call) {
  with_repository(state, call, &core::AppCore::repository_fetch);
}

void repository_diff(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string file_id;
  bool staged = false;
  std::optional<DiffDisplayOptions> options;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "fileId", file_id) ||
      !read_arg(call, "staged", staged) || !read_display_options(call, options))
    return;
  answer_result(call, core->repository_diff(repo_id, file_id, staged, options));
}

void repository_conflict_file(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string path;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "path", path)) return;
  answer_result(call, core->repository_conflict_file(repo_id, path));
}

void repository_log(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::uint64_t offset = 0;
  std::uint32_t limit = 0;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "offset", offset) ||
      !read_arg(call, "limit", limit))
    return;
  answer_result(call, core->repository_log(repo_id, offset, limit));
}

void repository_reflog(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::uint32_t limit = 0;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "limit", limit)) return;
  answer_result(call, core->repository_reflog(repo_id, limit));
}

void repository_file_history(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string path;
  std::uint32_t limit = 0;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "path", path) ||
      !read_arg(call, "limit", limit))
    return;
  answer_result(call, core->repository_file_history(repo_id, limit, path));
}

void repository_show(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string oid;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "oid", oid)) return;
  answer_result(call, core->repository_show(repo_id, oid));
}

void repository_commit_file_diff(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string oid;
  std::string path;
  std::optional<DiffDisplayOptions> options;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "oid", oid) ||
      !read_arg(call, "path", path) || !read_display_options(call, options))
    return;
  answer_result(call, core->repository_commit_file_diff(repo_id, path, oid, options));
}

void watch_set(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  bool enabled = false;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "enabled", enabled)) return;
  answer_result(call, core->watch_set(repo_id, enabled));
}

void repository_compare(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string base_ref;
  std::string head_ref;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "baseRef", base_ref) ||
      !read_arg(call, "headRef", head_ref))
    return;
  answer_result(call, core->repository_compare(repo_id, base_ref, head_ref));
}

void repository_compare_diff(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string base_ref;
  std::string head_ref;
  std::string path;
  std::optional<DiffDisplayOptions> options;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "baseRef", base_ref) ||
      !read_arg(call, "headRef", head_ref) || !read_arg(call, "path", path) ||
      !read_display_options(call, options))
    return;
  answer_result(call, core->repository_compare_diff(repo_id, path, options, base_ref, head_ref));
}

void repository_test_remote(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::string repo_id;
  std::string remote;
  if (!read_arg(call, "repoId", repo_id) || !read_arg(call, "remote", remote)) return;
  answer_result(call, core->repository_test_remote(repo_id, remote));
}

}  // namespace vnt::shell::entry
