// The identity entry points: the identity overview, the authentication diagnostics and the
// Git author identity. The settings list and its writes are the shell's own (app.h).
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint identity_list;
extern const EntryPoint git_authentication_diagnostics;
extern const EntryPoint git_author_identity_get;
extern const EntryPoint git_author_identity_set;

}  // namespace vnt::shell::entry
