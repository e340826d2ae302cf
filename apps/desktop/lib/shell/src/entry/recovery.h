// The entry points of the safety side of operations: the journal, restores, capsules,
// checkpoints and the flight recorder's timeline.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint operation_list;
extern const EntryPoint operation_get;
extern const EntryPoint operation_cancel;
extern const EntryPoint operation_restore;
extern const EntryPoint flight_restore;

extern const EntryPoint capsule_create;
extern const EntryPoint capsule_list;
extern const EntryPoint capsule_set_pinned;
extern const EntryPoint checkpoint_list;
extern const EntryPoint flight_list;
extern const EntryPoint flight_recorder_state;

}  // namespace vnt::shell::entry
