#include "provisioning.h"

#include <string>

#include "binder.h"
#include "vantorel/app-core/provisioning_commands.h"
#include "vantorel/app-core/provisioning_json.h"
#include "vantorel/app-core/settings.h"

namespace vnt::shell::entry {

using core::AppCore;

// Each start reads the "request" record; the job id or the new repository is the answer.
constinit const EntryPoint clone_repository_start =
    command<&AppCore::provisioning, &core::Provisioning::clone_repository_start,
            Arg<core::CloneJobRequest, "request">>;
constinit const EntryPoint create_repository =
    command<&AppCore::provisioning, &core::Provisioning::create_repository,
            Arg<core::CreateJobRequest, "request">>;
constinit const EntryPoint discover_repositories_start =
    command<&AppCore::provisioning, &core::Provisioning::discover_repositories_start,
            Arg<core::DiscoverJobRequest, "request">>;
constinit const EntryPoint provisioning_cancel =
    command<&AppCore::provisioning, &core::Provisioning::provisioning_cancel, Text<"jobId">>;
constinit const EntryPoint workspace_export =
    command<&AppCore::settings, &core::Settings::workspace_export>;
// Any value is passed on, null included; only a missing key is refused.
constinit const EntryPoint workspace_import =
    command<&AppCore::settings, &core::Settings::workspace_import, AnyValue<"document">>;

}  // namespace vnt::shell::entry
