// Bringing repositories in: the clone and discovery jobs, creation, cancelling a job, and the
// workspace document's export and import.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint clone_repository_start;
extern const EntryPoint create_repository;
extern const EntryPoint discover_repositories_start;
extern const EntryPoint provisioning_cancel;
extern const EntryPoint workspace_export;
extern const EntryPoint workspace_import;

}  // namespace vnt::shell::entry
