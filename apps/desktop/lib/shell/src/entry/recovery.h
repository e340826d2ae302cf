// The entry points of capsules, checkpoints and the flight recorder's timeline.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void capsule_create(const ShellState& state, CommandInvocation& call);
void capsule_list(const ShellState& state, CommandInvocation& call);
void capsule_set_pinned(const ShellState& state, CommandInvocation& call);
void checkpoint_list(const ShellState& state, CommandInvocation& call);
void flight_list(const ShellState& state, CommandInvocation& call);
void flight_recorder_state(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
