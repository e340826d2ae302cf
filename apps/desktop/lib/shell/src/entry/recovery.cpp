/*
 * Binds the commands that look back at past operations and undo them. They reach four parts of the
 * core: the journal functions read from the store, cancelling goes to the orchestrator, restoring
 * to Operations, and capsules, checkpoints and flight events to Recovery. A new command must name
 * the accessor that matches its method's owner.
 */
#include "recovery.h"

#include <cstdint>
#include <string>

#include "binder.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/recovery_json.h"
#include "vantorel/checkpoint-store/records_json.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/flight-recorder/flight_event_json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::shell::entry {

using core::AppCore;
using orchestrator::restore::RestoreRequest;

// Only the offset gets a default here; no limit stays "no limit" for the core.
constinit const EntryPoint operation_list =
    command<&AppCore::store, &journal::list_operations, Optional<std::string, "repoId">,
            Optional<std::uint32_t, "limit">, OrDefault<std::uint32_t, "offset", 0>>;
// A function of the journal rather than a method: the store named by the accessor is what it works
// on, with the id after it.
constinit const EntryPoint operation_get =
    command<&AppCore::store, &journal::get_operation, Text<"operationId">>;
// Goes straight to the orchestrator, not through Operations as the restores do.
constinit const EntryPoint operation_cancel =
    command<&AppCore::orchestrator, &orchestrator::OperationOrchestrator::cancel_operation,
            Text<"operationId">>;
// Both restores read one "request" and answer with the restore operation's record.
constinit const EntryPoint operation_restore =
    command<&AppCore::operations, &core::Operations::operation_restore,
            Arg<RestoreRequest, "request">>;
// Names the same method and record type as operation_restore, so a change to that method or to
// RestoreRequest alters both commands.
constinit const EntryPoint flight_restore =
    command<&AppCore::operations, &core::Operations::operation_restore,
            Arg<RestoreRequest, "request">>;
// The type and the label are both required, and "type" is read as a CapsuleType, not passed on as
// text.
constinit const EntryPoint capsule_create =
    command<&AppCore::recovery, &core::Recovery::capsule_create, Text<"repoId">,
            Arg<checkpoint::CapsuleType, "type">, Text<"label">>;
constinit const EntryPoint capsule_list =
    command<&AppCore::recovery, &core::Recovery::capsule_list, Text<"repoId">>;
// The flag carries the wanted value rather than asking for a flip, so it has to be sent with each
// call.
constinit const EntryPoint capsule_set_pinned =
    command<&AppCore::recovery, &core::Recovery::capsule_set_pinned, Text<"repoId">,
            Text<"capsuleId">, Arg<bool, "pinned">>;
constinit const EntryPoint checkpoint_list =
    command<&AppCore::recovery, &core::Recovery::checkpoint_list, Text<"repoId">>;
// At most 200 events when the page names no limit.
constinit const EntryPoint flight_list =
    command<&AppCore::recovery, &core::Recovery::flight_list, Text<"repoId">,
            OrDefault<std::uint32_t, "limit", 200>>;
constinit const EntryPoint flight_recorder_state =
    command<&AppCore::recovery, &core::Recovery::flight_recorder_state, Text<"repoId">>;

}  // namespace vnt::shell::entry
