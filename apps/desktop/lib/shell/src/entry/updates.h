// Self-update: checking for a release, the last update found, and installing it.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void update_check(const ShellState& state, CommandInvocation& call);
void update_install(const ShellState& state, CommandInvocation& call);
// In place: answers the stored update or null and never contacts the release host.
void update_status(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
