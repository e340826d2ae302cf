#include "open_in.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/identity_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint util_reveal = command<&the_core, &AppCore::util_reveal, Text<"repoId">>;
constinit const EntryPoint util_open_terminal =
    command<&the_core, &AppCore::util_open_terminal, Text<"repoId">>;
constinit const EntryPoint util_open_editor =
    command<&the_core, &AppCore::util_open_editor, Text<"repoId">>;
constinit const EntryPoint util_file_location =
    command<&the_core, &AppCore::util_file_location, Text<"repoId">, Text<"path">>;
constinit const EntryPoint util_open_file =
    command<&the_core, &AppCore::util_open_file, Text<"repoId">, Text<"path">>;
constinit const EntryPoint util_reveal_file =
    command<&the_core, &AppCore::util_reveal_file, Text<"repoId">, Text<"path">>;
constinit const EntryPoint util_open_file_editor =
    command<&the_core, &AppCore::util_open_file_editor, Text<"repoId">, Text<"path">>;

}  // namespace vnt::shell::entry
