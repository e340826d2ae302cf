// The entry points of the repository doctor: health, scans, findings, recipes, repair runs,
// the report export, the support bundle and maintenance. Each reads its arguments in order, calls its one core
// method and answers.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint health_get;
extern const EntryPoint health_last;
extern const EntryPoint doctor_scan;
extern const EntryPoint doctor_findings;
extern const EntryPoint repair_recipe;
extern const EntryPoint repair_run;
extern const EntryPoint repair_runs_list;
extern const EntryPoint doctor_export;
extern const EntryPoint support_bundle_generate;
extern const EntryPoint maintenance_list;
extern const EntryPoint maintenance_run;

}  // namespace vnt::shell::entry
