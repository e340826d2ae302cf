#include "operations.h"

#include <string>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/requests/requests.h"
#include "support.h"

namespace vnt::shell::entry {
namespace {

// Reads the one argument, calls the core with it and answers the result's JSON form.
template <class Argument, class Method>
void run(const ShellState& state, CommandInvocation& call, std::string_view key, Method method) {
  auto core = take_core(state, call);
  if (!core) return;
  auto argument = requests::from_command_arg<Argument>(call_of(call), key);
  // The reader's refusal already names the command and the argument.
  if (!argument) return call.reply.answer(CommandReply::failure(argument.error().to_json()));
  auto result = ((*core).*method)(*argument);
  if (!result) return answer_error(call, result.error());
  answer_json(call, json::to_json(*result));
}

}  // namespace

void operation_plan(const ShellState& state, CommandInvocation& call) {
  run<PlanOperationRequest>(state, call, "request", &core::AppCore::operation_plan);
}

void operation_simulate(const ShellState& state, CommandInvocation& call) {
  run<std::string>(state, call, "operationId", &core::AppCore::operation_simulate);
}

void operation_execute(const ShellState& state, CommandInvocation& call) {
  run<ExecuteOperationRequest>(state, call, "request", &core::AppCore::operation_execute);
}

void operation_execute_direct(const ShellState& state, CommandInvocation& call) {
  run<PlanOperationRequest>(state, call, "request", &core::AppCore::operation_execute_direct);
}

}  // namespace vnt::shell::entry
