// The entry points that change a repository outside the plan-and-execute road: committing
// a reviewed draft and resolving one conflicted file.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint repository_commit;
extern const EntryPoint repository_resolve_conflict;

}  // namespace vnt::shell::entry
