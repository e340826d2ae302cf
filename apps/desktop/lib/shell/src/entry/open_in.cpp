/*
 * Binds the open-in commands to the OpenIn object. Those that act on a whole repository read
 * "repoId" alone; those that act on one file read the path after it, so the method can tie the
 * path to its repository.
 */
#include "open_in.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/identity_json.h"
#include "vantorel/app-core/open_in.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint util_reveal =
    command<&AppCore::open_in, &core::OpenIn::util_reveal, Text<"repoId">>;
constinit const EntryPoint util_open_terminal =
    command<&AppCore::open_in, &core::OpenIn::util_open_terminal, Text<"repoId">>;
constinit const EntryPoint util_open_editor =
    command<&AppCore::open_in, &core::OpenIn::util_open_editor, Text<"repoId">>;
// RepoPath is a reader of its own and names no key here, unlike Text, so all four file commands
// share one way of reading the path.
constinit const EntryPoint util_file_location =
    command<&AppCore::open_in, &core::OpenIn::util_file_location, Text<"repoId">, RepoPath>;
constinit const EntryPoint util_open_file =
    command<&AppCore::open_in, &core::OpenIn::util_open_file, Text<"repoId">, RepoPath>;
constinit const EntryPoint util_reveal_file =
    command<&AppCore::open_in, &core::OpenIn::util_reveal_file, Text<"repoId">, RepoPath>;
constinit const EntryPoint util_open_file_editor =
    command<&AppCore::open_in, &core::OpenIn::util_open_file_editor, Text<"repoId">, RepoPath>;

}  // namespace vnt::shell::entry
