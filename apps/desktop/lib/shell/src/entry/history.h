// The entry points of pinned history snapshots: start, page and dispose.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void repository_history_snapshot_start(const ShellState& state, CommandInvocation& call);
void repository_history_snapshot_page(const ShellState& state, CommandInvocation& call);
void repository_history_snapshot_dispose(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
