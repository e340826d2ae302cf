// The identity entry points: the identity overview, the authentication diagnostics and the
// Git author identity. The settings list and its writes are the shell's own (app.h).
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void identity_list(const ShellState& state, CommandInvocation& call);
void git_authentication_diagnostics(const ShellState& state, CommandInvocation& call);
void git_author_identity_get(const ShellState& state, CommandInvocation& call);
void git_author_identity_set(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
