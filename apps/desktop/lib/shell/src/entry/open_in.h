// The open-in entry points: a catalogued repository, or one file of its working folder, handed
// to the file manager, a terminal, an editor or the desktop's opener; and where a file lies.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void util_reveal(const ShellState& state, CommandInvocation& call);
void util_open_terminal(const ShellState& state, CommandInvocation& call);
void util_open_editor(const ShellState& state, CommandInvocation& call);
void util_file_location(const ShellState& state, CommandInvocation& call);
void util_open_file(const ShellState& state, CommandInvocation& call);
void util_reveal_file(const ShellState& state, CommandInvocation& call);
void util_open_file_editor(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
