/*
 * Binds every doctor command to the one Doctor object behind AppCore::doctor. The list of readers
 * in each binding must follow the parameters of its method, since swapping two text arguments may
 * still compile and pass the wrong id. The constants are visible to other sources only because the
 * header declares them extern first; a const at namespace scope is otherwise local to its source.
 */
#include "doctor.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/doctor_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint health_get =
    command<&AppCore::doctor, &core::Doctor::health_get, Text<"repoId">>;
constinit const EntryPoint health_last =
    command<&AppCore::doctor, &core::Doctor::health_last, Text<"repoId">>;
// "deep" has no default here, so the caller must always state which scan it wants.
constinit const EntryPoint doctor_scan =
    command<&AppCore::doctor, &core::Doctor::doctor_scan, Text<"repoId">, Arg<bool, "deep">>;
constinit const EntryPoint doctor_findings =
    command<&AppCore::doctor, &core::Doctor::doctor_findings, Text<"repoId">>;
// The repository is optional but still comes first, so a recipe can be asked for by its id alone.
constinit const EntryPoint repair_recipe =
    command<&AppCore::doctor, &core::Doctor::repair_recipe, Optional<std::string, "repoId">,
            Text<"recipeId">>;
// The folder the user chose for a moved worktree, as a path.
constinit const EntryPoint repair_run =
    command<&AppCore::doctor, &core::Doctor::repair_run, Text<"repoId">, Text<"findingGroupId">,
            Text<"recipeId">, Optional<std::string, "worktreeFolder">>;
constinit const EntryPoint repair_runs_list =
    command<&AppCore::doctor, &core::Doctor::repair_runs_list, Text<"repoId">>;
// A folder the person chose; without it the report goes to the program's export folder.
constinit const EntryPoint doctor_export =
    command<&AppCore::doctor, &core::Doctor::doctor_export, Text<"repoId">, Text<"kind">,
            Arg<bool, "redactPaths">, Optional<std::string, "folder">>;
constinit const EntryPoint support_bundle_generate =
    command<&AppCore::doctor, &core::Doctor::support_bundle_generate, Arg<bool, "redactPaths">>;
constinit const EntryPoint maintenance_list =
    command<&AppCore::doctor, &core::Doctor::maintenance_list, Text<"repoId">>;
// Takes a single "findingId", whereas repair_run takes a finding group together with a recipe.
constinit const EntryPoint maintenance_run =
    command<&AppCore::doctor, &core::Doctor::maintenance_run, Text<"repoId">, Text<"findingId">>;

}  // namespace vnt::shell::entry
