// The entry points of the commands that plan, rehearse and execute operations.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void operation_plan(const ShellState& state, CommandInvocation& call);
void operation_simulate(const ShellState& state, CommandInvocation& call);
void operation_execute(const ShellState& state, CommandInvocation& call);
void operation_execute_direct(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
