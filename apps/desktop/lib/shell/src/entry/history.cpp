#include "history.h"

#include <cstdint>
#include <string>

#include "support.h"
#include "vantorel/app-core/history_snapshots_json.h"

namespace vnt::shell::entry {
namespace {

void answer_page(CommandInvocation& call, const Result<core::HistorySnapshotPage>& page) {
  if (!page) return answer_error(call, page.error());
  answer_json(call, json::to_json(*page));
}

}  // namespace

void repository_history_snapshot_start(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repo_id = requests::from_command_arg<std::string>(args, "repoId");
  if (!repo_id) return call.reply.answer(CommandReply::failure(repo_id.error().to_json()));
  auto limit = requests::from_command_arg<std::uint32_t>(args, "limit");
  if (!limit) return call.reply.answer(CommandReply::failure(limit.error().to_json()));
  answer_page(call, core->repository_history_snapshot_start(*repo_id, *limit));
}

void repository_history_snapshot_page(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repo_id = requests::from_command_arg<std::string>(args, "repoId");
  if (!repo_id) return call.reply.answer(CommandReply::failure(repo_id.error().to_json()));
  auto snapshot_id = requests::from_command_arg<std::string>(args, "snapshotId");
  if (!snapshot_id) return call.reply.answer(CommandReply::failure(snapshot_id.error().to_json()));
  auto offset = requests::from_command_arg<std::uint32_t>(args, "offset");
  if (!offset) return call.reply.answer(CommandReply::failure(offset.error().to_json()));
  auto limit = requests::from_command_arg<std::uint32_t>(args, "limit");
  if (!limit) return call.reply.answer(CommandReply::failure(limit.error().to_json()));
  answer_page(call,
              core->repository_history_snapshot_page(*repo_id, *limit, *offset, *snapshot_id));
}

void repository_history_snapshot_dispose(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repo_id = requests::from_command_arg<std::string>(args, "repoId");
  if (!repo_id) return call.reply.answer(CommandReply::failure(repo_id.error().to_json()));
  auto snapshot_id = requests::from_command_arg<std::string>(args, "snapshotId");
  if (!snapshot_id) return call.reply.answer(CommandReply::failure(snapshot_id.error().to_json()));
  core->repository_history_snapshot_dispose(*repo_id, *snapshot_id);
  answer_null(call);
}

}  // namespace vnt::shell::entry
