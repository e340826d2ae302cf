// The entry points of the safety side of operations: the journal, restores, capsules,
// checkpoints and the flight recorder's timeline.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void operation_list(const ShellState& state, CommandInvocation& call);
void operation_get(const ShellState& state, CommandInvocation& call);
void operation_cancel(const ShellState& state, CommandInvocation& call);
void operation_restore(const ShellState& state, CommandInvocation& call);
void flight_restore(const ShellState& state, CommandInvocation& call);

void capsule_create(const ShellState& state, CommandInvocation& call);
void capsule_list(const ShellState& state, CommandInvocation& call);
void capsule_set_pinned(const ShellState& state, CommandInvocation& call);
void checkpoint_list(const ShellState& state, CommandInvocation& call);
void flight_list(const ShellState& state, CommandInvocation& call);
void flight_recorder_state(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
