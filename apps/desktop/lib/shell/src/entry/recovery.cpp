#include "recovery.h"

#include <cstdint>
#include <string>

#include "support.h"
#include "vantorel/app-core/recovery_json.h"
#include "vantorel/checkpoint-store/records_json.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/flight-recorder/flight_event_json.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::shell::entry {
namespace {

// What "flight_list" answers at most when the page names no limit.
constexpr std::uint32_t kDefaultFlightEvents = 200;

}  // namespace

void operation_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_optional_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto limit = read_optional_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  auto offset = read_optional_argument<std::uint32_t>(call, "offset");
  if (!offset) return;
  // Only the offset gets a default here; no limit stays "no limit" for the core.
  answer_result(call, core->operation_list(*repository_id, *limit, offset->value_or(0)));
}

void operation_get(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "operationId", &core::AppCore::operation_get);
}

void operation_cancel(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "operationId", &core::AppCore::operation_cancel);
}

// Both restores read one "request" and answer with the restore operation's record.
void operation_restore(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<orchestrator::restore::RestoreRequest>(state, call, "request",
                                                             &core::AppCore::operation_restore);
}

void flight_restore(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<orchestrator::restore::RestoreRequest>(state, call, "request",
                                                             &core::AppCore::flight_restore);
}

void capsule_create(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto type = read_argument<checkpoint::CapsuleType>(call, "type");
  if (!type) return;
  auto label = read_argument<std::string>(call, "label");
  if (!label) return;
  answer_result(call, core->capsule_create(*repository_id, *type, *label));
}

void capsule_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::capsule_list);
}

void capsule_set_pinned(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto capsule_id = read_argument<std::string>(call, "capsuleId");
  if (!capsule_id) return;
  auto pinned = read_argument<bool>(call, "pinned");
  if (!pinned) return;
  answer_result(call, core->capsule_set_pinned(*repository_id, *capsule_id, *pinned));
}

void checkpoint_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::checkpoint_list);
}

void flight_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto limit = read_optional_argument<std::uint32_t>(call, "limit");
  if (!limit) return;
  answer_result(call, core->flight_list(*repository_id, limit->value_or(kDefaultFlightEvents)));
}

void flight_recorder_state(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::flight_recorder_state);
}

}  // namespace vnt::shell::entry
