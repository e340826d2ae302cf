// The entry points of the history tools and lost-work recovery: commit search, blame,
// bisect, and the listing and recovery of work no branch reaches any more.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void history_search(const ShellState& state, CommandInvocation& call);
void history_blame(const ShellState& state, CommandInvocation& call);
void bisect_start(const ShellState& state, CommandInvocation& call);
void bisect_next(const ShellState& state, CommandInvocation& call);
void bisect_reset(const ShellState& state, CommandInvocation& call);
void lostwork_list(const ShellState& state, CommandInvocation& call);
void lostwork_recover(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
