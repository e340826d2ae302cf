/*
 * Binds the commit and the conflict resolution to the same Operations object; each reads "repoId"
 * apart from its "request", and the type named in Arg decides what record that request is read as.
 */
#include "commit.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/commit_json.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/git-native-adapter/conflict_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint repository_commit =
    command<&AppCore::operations, &core::Operations::repository_commit, Text<"repoId">,
            Arg<core::CommitRequest, "request">>;
constinit const EntryPoint repository_resolve_conflict =
    command<&AppCore::operations, &core::Operations::repository_resolve_conflict, Text<"repoId">,
            Arg<git::ConflictResolutionRequest, "request">>;

}  // namespace vnt::shell::entry
