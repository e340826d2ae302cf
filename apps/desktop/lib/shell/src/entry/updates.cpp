#include "updates.h"

#include <memory>

#include "vantorel/json/json.h"
#include "vantorel/shell/updates.h"

namespace vnt::shell::entry {
namespace {

// The update service, or the shared-state failure (field "state") answered.
std::shared_ptr<UpdateService> take_updates(const ShellState& state, CommandInvocation& call) {
  auto service = state.update_service();
  if (!service) call.reply.answer(CommandReply::failure_text(state_not_managed("state", call.command)));
  return service;
}

}  // namespace

// The update commands fail with the plain text of what went wrong, not the error envelope.
void update_check(const ShellState& state, CommandInvocation& call) {
  auto service = take_updates(state, call);
  if (!service) return;
  auto result = updates::update_check(service->updater(), service->state(), service->events());
  if (!result) return call.reply.answer(CommandReply::failure_text(result.error()));
  call.reply.answer(CommandReply::success(updates::to_json(*result)));
}

void update_install(const ShellState& state, CommandInvocation& call) {
  auto service = take_updates(state, call);
  if (!service) return;
  auto installed = updates::update_install(service->updater(), service->state(), service->events(),
                                           service->installer());
  if (!installed) return call.reply.answer(CommandReply::failure_text(installed.error()));
  call.reply.answer(CommandReply::success("null"));
}

void update_status(const ShellState& state, CommandInvocation& call) {
  auto service = take_updates(state, call);
  if (!service) return;
  call.reply.answer(CommandReply::success(updates::update_status(service->state())));
}

}  // namespace vnt::shell::entry
