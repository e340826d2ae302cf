#include "updates.h"

#include <memory>

#include "support.h"
#include "vantorel/shell/updates.h"

namespace vnt::shell::entry {
namespace {

// The update service, or the shared-state failure (field "state") answered.
std::shared_ptr<UpdateService> take_updates(const ShellState& state, CommandInvocation& call) {
  auto service = state.update_service();
  if (!service) answer_failure_text(call, state_not_managed("state", call.command));
  return service;
}

}  // namespace

// The update commands fail with the plain text of what went wrong, not the error envelope.
void update_check(const ShellState& state, CommandInvocation& call) {
  auto service = take_updates(state, call);
  if (!service) return;
  auto result = updates::update_check(service->updater(), service->state(), service->events());
  if (!result) return answer_failure_text(call, result.error());
  answer_json(call, updates::to_json(*result));
}

void update_install(const ShellState& state, CommandInvocation& call) {
  auto service = take_updates(state, call);
  if (!service) return;
  auto installed = updates::update_install(service->updater(), service->state(), service->events(),
                                           service->installer());
  if (!installed) return answer_failure_text(call, installed.error());
  answer_null(call);
}

void update_status(const ShellState& state, CommandInvocation& call) {
  auto service = take_updates(state, call);
  if (!service) return;
  answer_json(call, updates::update_status(service->state()));
}

}  // namespace vnt::shell::entry
