/*
 * Binds the media diff to Repositories, reading the repository, the file id and a required
 * "staged" flag, in that order.
 */
#include "media.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-engine/media_diff_json.h"

namespace vnt::shell::entry {

constinit const EntryPoint diff_media =
    command<&core::AppCore::repositories, &core::Repositories::diff_media, Text<"repoId">,
            Text<"fileId">, Arg<bool, "staged">>;

}  // namespace vnt::shell::entry
