// Bringing repositories in: the clone and discovery jobs, creation, cancelling a job, and the
// workspace document's export and import.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void clone_repository_start(const ShellState& state, CommandInvocation& call);
void create_repository(const ShellState& state, CommandInvocation& call);
void discover_repositories_start(const ShellState& state, CommandInvocation& call);
void provisioning_cancel(const ShellState& state, CommandInvocation& call);
void workspace_export(const ShellState& state, CommandInvocation& call);
void workspace_import(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
