// The catalogue's entry points (listing, adding, opening a submodule, removing) and the
// environment report.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint catalogue_list;
extern const EntryPoint catalogue_add;
extern const EntryPoint catalogue_open_submodule;
extern const EntryPoint catalogue_remove;
extern const EntryPoint environment_get;

}  // namespace vnt::shell::entry
