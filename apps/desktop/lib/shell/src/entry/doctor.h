// The entry points of the repository doctor: health, scans, findings, recipes, repair runs,
// the report export, the support bundle and maintenance. Each reads its arguments in order, calls its one core
// method and answers.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void health_get(const ShellState& state, CommandInvocation& call);
void health_last(const ShellState& state, CommandInvocation& call);
void doctor_scan(const ShellState& state, CommandInvocation& call);
void doctor_findings(const ShellState& state, CommandInvocation& call);
void repair_recipe(const ShellState& state, CommandInvocation& call);
void repair_run(const ShellState& state, CommandInvocation& call);
void repair_runs_list(const ShellState& state, CommandInvocation& call);
void doctor_export(const ShellState& state, CommandInvocation& call);
void support_bundle_generate(const ShellState& state, CommandInvocation& call);
void maintenance_list(const ShellState& state, CommandInvocation& call);
void maintenance_run(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
