#include "operations.h"

#include <string>

#include "binder.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint operation_plan =
    command<&the_core, &AppCore::operation_plan, Arg<PlanOperationRequest, "request">>;
constinit const EntryPoint operation_simulate =
    command<&the_core, &AppCore::operation_simulate, Text<"operationId">>;
constinit const EntryPoint operation_execute =
    command<&the_core, &AppCore::operation_execute, Arg<ExecuteOperationRequest, "request">>;
constinit const EntryPoint operation_execute_direct =
    command<&the_core, &AppCore::operation_execute_direct, Arg<PlanOperationRequest, "request">>;

}  // namespace vnt::shell::entry
