/*
 * Binds four identity commands to methods of the Identity object reached through
 * AppCore::identity. The constants are const, so settings.h has to come in first: its extern
 * declarations give them external linkage, and without them each definition would stay private to
 * this source.
 */
#include "settings.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/identity_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint identity_list =
    command<&AppCore::identity, &core::Identity::identity_list>;
// Absent and null both mean that no repository is selected.
constinit const EntryPoint git_authentication_diagnostics =
    command<&AppCore::identity, &core::Identity::git_authentication_diagnostics,
            Optional<std::string, "repoId">>;
constinit const EntryPoint git_author_identity_get =
    command<&AppCore::identity, &core::Identity::git_author_identity_get, Text<"repoId">>;
// The repository text is read before the update record, matching the method's parameters, so a
// call with both wrong is refused for "repoId".
constinit const EntryPoint git_author_identity_set =
    command<&AppCore::identity, &core::Identity::git_author_identity_set, Text<"repoId">,
            Arg<core::GitAuthorIdentityUpdate, "update">>;

}  // namespace vnt::shell::entry
