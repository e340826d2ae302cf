// The repository views: opening, status, diffs, conflicts, references, history, commits,
// submodules, Git LFS, the Git environment and the watch switch; then compare, fetch and the
// remote test. Each reads its arguments in order, calls its one core method and answers.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void repository_open(const ShellState& state, CommandInvocation& call);
void repository_status(const ShellState& state, CommandInvocation& call);
void repository_diff(const ShellState& state, CommandInvocation& call);
void repository_conflict_file(const ShellState& state, CommandInvocation& call);
void repository_refs(const ShellState& state, CommandInvocation& call);
void repository_log(const ShellState& state, CommandInvocation& call);
void repository_reflog(const ShellState& state, CommandInvocation& call);
void repository_file_history(const ShellState& state, CommandInvocation& call);
void repository_show(const ShellState& state, CommandInvocation& call);
void repository_commit_file_diff(const ShellState& state, CommandInvocation& call);
void submodule_list(const ShellState& state, CommandInvocation& call);
void lfs_status(const ShellState& state, CommandInvocation& call);
void watch_set(const ShellState& state, CommandInvocation& call);

void repository_compare(const ShellState& state, CommandInvocation& call);
void repository_compare_diff(const ShellState& state, CommandInvocation& call);
void repository_fetch(const ShellState& state, CommandInvocation& call);
void repository_test_remote(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
