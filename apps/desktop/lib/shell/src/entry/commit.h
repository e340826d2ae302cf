// The entry points that change a repository outside the plan-and-execute road: committing
// a reviewed draft and resolving one conflicted file.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void repository_commit(const ShellState& state, CommandInvocation& call);
void repository_resolve_conflict(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
