// The entry points of the commands that plan, rehearse and execute operations.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint operation_plan;
extern const EntryPoint operation_simulate;
extern const EntryPoint operation_execute;
extern const EntryPoint operation_execute_direct;

}  // namespace vnt::shell::entry
