/*
 * Binds planning, simulation and both ways of executing to the Operations object; simulation alone
 * takes a bare "operationId" instead of a "request" record.
 */
#include "operations.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint operation_plan =
    command<&AppCore::operations, &core::Operations::operation_plan,
            Arg<PlanOperationRequest, "request">>;
constinit const EntryPoint operation_simulate =
    command<&AppCore::operations, &core::Operations::operation_simulate, Text<"operationId">>;
constinit const EntryPoint operation_execute =
    command<&AppCore::operations, &core::Operations::operation_execute,
            Arg<ExecuteOperationRequest, "request">>;
// Reads the same record type as operation_plan, not the one operation_execute takes, so the caller
// describes the operation itself here.
constinit const EntryPoint operation_execute_direct =
    command<&AppCore::operations, &core::Operations::operation_execute_direct,
            Arg<PlanOperationRequest, "request">>;

}  // namespace vnt::shell::entry
