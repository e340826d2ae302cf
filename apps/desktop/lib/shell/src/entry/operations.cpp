#include "operations.h"

#include <string>

#include "support.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::shell::entry {

void operation_plan(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<PlanOperationRequest>(state, call, "request", &core::AppCore::operation_plan);
}

void operation_simulate(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "operationId", &core::AppCore::operation_simulate);
}

void operation_execute(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<ExecuteOperationRequest>(state, call, "request",
                                               &core::AppCore::operation_execute);
}

void operation_execute_direct(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<PlanOperationRequest>(state, call, "request",
                                            &core::AppCore::operation_execute_direct);
}

}  // namespace vnt::shell::entry
