#include "history.h"

#include <cstdint>
#include <string>

#include "support.h"
#include "vantorel/app-core/history_snapshots_json.h"

namespace vnt::shell::entry {

void repository_history_snapshot_start(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto limit = read_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call, core->repository_history_snapshot_start(*repo_id, *limit));
}

void repository_history_snapshot_page(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto snapshot_id = read_argument<std::string>(call, "snapshotId");
  if (!snapshot_id) return;
  auto offset = read_argument<std::uint32_t>(call, "offset");
  if (!offset) return;
  auto limit = read_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call,
                core->repository_history_snapshot_page(*repo_id, *limit, *offset, *snapshot_id));
}

void repository_history_snapshot_dispose(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repo_id = read_argument<std::string>(call, "repoId");
  if (!repo_id) return;
  auto snapshot_id = read_argument<std::string>(call, "snapshotId");
  if (!snapshot_id) return;
  core->repository_history_snapshot_dispose(*repo_id, *snapshot_id);
  answer_null(call);
}

}  // namespace vnt::shell::entry
