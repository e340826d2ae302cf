// The entry points of pinned history snapshots: start, page and dispose.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint repository_history_snapshot_start;
extern const EntryPoint repository_history_snapshot_page;
extern const EntryPoint repository_history_snapshot_dispose;

}  // namespace vnt::shell::entry
