// The shell's own entry points: launch, ping, device name and settings. Each
// family of commands has its own header and source beside this one, named after the family.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void launch_ready(const ShellState& state, CommandInvocation& call);
void cloud_device_name(const ShellState& state, CommandInvocation& call);
void core_ping(const ShellState& state, CommandInvocation& call);

extern const EntryPoint settings_get;
extern const EntryPoint settings_write;
void permission_settings_open(const ShellState& state, CommandInvocation& call);
// Zooms the main window's web view, then stores the percent as "appearance"/"uiScale".
void ui_set_zoom(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
