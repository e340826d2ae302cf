#include "recovery.h"

#include <cstdint>
#include <string>

#include "support.h"
#include "vantorel/app-core/recovery_json.h"
#include "vantorel/checkpoint-store/records_json.h"
#include "vantorel/flight-recorder/flight_event.h"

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

}  // namespace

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
