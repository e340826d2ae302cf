/*
 * Binds the repository catalogue commands and the environment query to the core's services. The
 * submodule row reads its arguments in one order and passes them in another: CallOrder<1, 0> hands
 * the method the path, read second, and then the parent's id, read first.
 */
#include "catalogue.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint catalogue_list =
    command<&AppCore::repositories, &core::Repositories::catalogue_list>;
// Takes "path" as text only, unlike the submodule row, whose reader also accepts "rawPath".
constinit const EntryPoint catalogue_add =
    command<&AppCore::repositories, &core::Repositories::catalogue_add, Text<"path">>;
// The parent first: a call that lacks both is refused for "parentRepoId".
constinit const EntryPoint catalogue_open_submodule =
    command_in<CallOrder<1, 0>, &AppCore::repositories,
               &core::Repositories::catalogue_open_submodule, Text<"parentRepoId">, RepoPath>;
constinit const EntryPoint catalogue_remove =
    command<&AppCore::repositories, &core::Repositories::catalogue_remove, Text<"repoId">>;
constinit const EntryPoint environment_get =
    command<&AppCore::identity, &core::Identity::environment_get>;

}  // namespace vnt::shell::entry
