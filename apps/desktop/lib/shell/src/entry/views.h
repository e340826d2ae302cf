// The repository views: opening, status, diffs, conflicts, references, history, commits,
// submodules, Git LFS, the Git environment and the watch switch; then compare, fetch and the
// remote test. Each is one row of the binder.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint repository_open;
extern const EntryPoint repository_status;
extern const EntryPoint repository_diff;
extern const EntryPoint repository_conflict_file;
extern const EntryPoint repository_refs;
extern const EntryPoint repository_log;
extern const EntryPoint repository_reflog;
extern const EntryPoint repository_file_history;
extern const EntryPoint repository_show;
extern const EntryPoint repository_commit_file_diff;
extern const EntryPoint submodule_list;
extern const EntryPoint lfs_status;
extern const EntryPoint watch_set;

extern const EntryPoint repository_compare;
extern const EntryPoint repository_compare_diff;
extern const EntryPoint repository_fetch;
extern const EntryPoint repository_test_remote;

}  // namespace vnt::shell::entry
