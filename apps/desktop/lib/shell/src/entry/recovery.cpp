#include "recovery.h"

#include <cstdint>
#include <string>
#include <utility>

#include "support.h"
#include "vantorel/app-core/recovery_json.h"
#include "vantorel/checkpoint-store/records_json.h"
#include "vantorel/flight-recorder/flight_event.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/restore.h"

namespace vnt::shell::entry {
namespace {

// What "flight_list" answers at most when the page names no limit.
constexpr std::uint32_t kDefaultFlightEvents = 200;

// The entry points whose one argument is "repoId": the method's value answered as JSON.
template <class Method>
void answer_for_repository(const ShellState& state, CommandInvocation& call, Method method) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = requests::from_command_arg<std::string>(call_of(call), "repoId");
  if (!repository_id) return answer_argument_error(call, repository_id.error());
  auto answered = ((*core).*method)(*repository_id);
  if (!answered) return answer_error(call, answered.error());
  answer_json(call, json::to_json(*answered));
}

// The request as the page sent it, in the orchestrator's terms. Both domain enumerations
// list the same eight domains in the same order.
orchestrator::restore::RestoreRequest restore_request_of(requests::RestoreRequest request) {
  static_assert(static_cast<int>(requests::CapsuleDomain::Complete) ==
                static_cast<int>(checkpoint::CapsuleDomain::Complete));
  static_assert(static_cast<int>(requests::CapsuleDomain::OperationState) ==
                static_cast<int>(checkpoint::CapsuleDomain::OperationState));
  orchestrator::restore::RestoreRequest out;
  out.repository_id = std::move(request.repository_id);
  out.checkpoint_id = std::move(request.checkpoint_id);
  out.capsule_id = std::move(request.capsule_id);
  out.flight_event_id = std::move(request.flight_event_id);
  out.domains.reserve(request.domains.size());
  for (requests::CapsuleDomain domain : request.domains)
    out.domains.push_back(static_cast<checkpoint::CapsuleDomain>(domain));
  return out;
}

// "operation_restore" and "flight_restore": one "request", answered with the restore's record.
template <class Method>
void answer_restore(const ShellState& state, CommandInvocation& call, Method method) {
  auto core = take_core(state, call);
  if (!core) return;
  auto request = requests::from_command_arg<requests::RestoreRequest>(call_of(call), "request");
  if (!request) return answer_argument_error(call, request.error());
  auto restored = ((*core).*method)(restore_request_of(std::move(*request)));
  if (!restored) return answer_error(call, restored.error());
  answer_json(call, json::to_json(*restored));
}

}  // namespace

void operation_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repository_id = requests::from_optional_command_arg<std::string>(args, "repoId");
  if (!repository_id) return answer_argument_error(call, repository_id.error());
  auto limit = requests::from_optional_command_arg<std::uint32_t>(args, "limit");
  if (!limit) return answer_argument_error(call, limit.error());
  auto offset = requests::from_optional_command_arg<std::uint32_t>(args, "offset");
  if (!offset) return answer_argument_error(call, offset.error());
  // Only the offset gets a default here; no limit stays "no limit" for the core.
  auto listed = core->operation_list(*repository_id, *limit, offset->value_or(0));
  if (!listed) return answer_error(call, listed.error());
  answer_json(call, json::to_json(*listed));
}

void operation_get(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto operation_id = requests::from_command_arg<std::string>(call_of(call), "operationId");
  if (!operation_id) return answer_argument_error(call, operation_id.error());
  auto found = core->operation_get(*operation_id);
  if (!found) return answer_error(call, found.error());
  if (!*found) return answer_null(call);
  answer_json(call, json::to_json(**found));
}

void operation_cancel(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto operation_id = requests::from_command_arg<std::string>(call_of(call), "operationId");
  if (!operation_id) return answer_argument_error(call, operation_id.error());
  auto cancelled = core->operation_cancel(*operation_id);
  if (!cancelled) return answer_error(call, cancelled.error());
  answer_null(call);
}

void operation_restore(const ShellState& state, CommandInvocation& call) {
  answer_restore(state, call, &core::AppCore::operation_restore);
}

void flight_restore(const ShellState& state, CommandInvocation& call) {
  answer_restore(state, call, &core::AppCore::flight_restore);
}

void capsule_create(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repository_id = requests::from_command_arg<std::string>(args, "repoId");
  if (!repository_id) return answer_argument_error(call, repository_id.error());
  auto type = requests::from_command_arg<checkpoint::CapsuleType>(args, "type");
  if (!type) return answer_argument_error(call, type.error());
  auto label = requests::from_command_arg<std::string>(args, "label");
  if (!label) return answer_argument_error(call, label.error());
  auto created = core->capsule_create(*repository_id, *type, *label);
  if (!created) return answer_error(call, created.error());
  answer_json(call, json::to_json(*created));
}

void capsule_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::capsule_list);
}

void capsule_set_pinned(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repository_id = requests::from_command_arg<std::string>(args, "repoId");
  if (!repository_id) return answer_argument_error(call, repository_id.error());
  auto capsule_id = requests::from_command_arg<std::string>(args, "capsuleId");
  if (!capsule_id) return answer_argument_error(call, capsule_id.error());
  auto pinned = requests::from_command_arg<bool>(args, "pinned");
  if (!pinned) return answer_argument_error(call, pinned.error());
  auto changed = core->capsule_set_pinned(*repository_id, *capsule_id, *pinned);
  if (!changed) return answer_error(call, changed.error());
  answer_json(call, json::to_json(*changed));
}

void checkpoint_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::checkpoint_list);
}

void flight_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto repository_id = requests::from_command_arg<std::string>(args, "repoId");
  if (!repository_id) return answer_argument_error(call, repository_id.error());
  auto limit = requests::from_optional_command_arg<std::uint32_t>(args, "limit");
  if (!limit) return answer_argument_error(call, limit.error());
  auto listed = core->flight_list(*repository_id, limit->value_or(kDefaultFlightEvents));
  if (!listed) return answer_error(call, listed.error());
  answer_json(call, json::to_json(*listed));
}

void flight_recorder_state(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::flight_recorder_state);
}

}  // namespace vnt::shell::entry
