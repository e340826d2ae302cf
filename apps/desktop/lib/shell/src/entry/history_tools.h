// The entry points of the history tools and lost-work recovery: commit search, blame,
// bisect, and the listing and recovery of work no branch reaches any more.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint history_search;
extern const EntryPoint history_blame;
extern const EntryPoint bisect_start;
extern const EntryPoint bisect_next;
extern const EntryPoint bisect_reset;
extern const EntryPoint lostwork_list;
extern const EntryPoint lostwork_recover;

}  // namespace vnt::shell::entry
