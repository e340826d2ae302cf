// The catalogue's entry points (listing, adding, opening a submodule, removing) and the
// environment report.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void catalogue_list(const ShellState& state, CommandInvocation& call);
void catalogue_add(const ShellState& state, CommandInvocation& call);
void catalogue_open_submodule(const ShellState& state, CommandInvocation& call);
void catalogue_remove(const ShellState& state, CommandInvocation& call);
void environment_get(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
