// Where each room gets its handles: built last by the core's construction, so every handle
// a room refers to is already there, and released first.
#include "vantorel/app-core/app-core.h"

#include "vantorel/app-core/assistant.h"
#include "vantorel/app-core/cloud_account.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/history.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/open_in.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/app-core/provisioning.h"
#include "vantorel/app-core/provisioning_commands.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/app-core/share_commands.h"

namespace vnt::core {

// Hands `*this` to each room, whose constructor reads the accessors straight away, so whatever
// they return has to be set up before this call. A room added here needs the same: a member filled
// later would be read too early. Assigning to these pointers a second time would destroy the rooms
// already handed out.
void AppCore::build_rooms() {
  repositories_ = std::make_unique<Repositories>(*this);
  operations_ = std::make_unique<Operations>(*this);
  doctor_ = std::make_unique<Doctor>(*this);
  recovery_ = std::make_unique<Recovery>(*this);
  history_ = std::make_unique<History>(*this);
  provisioning_ = std::make_unique<Provisioning>(*this);
  provider_commands_ = std::make_unique<ProviderCommands>(*this);
  cloud_account_ = std::make_unique<CloudAccount>(*this);
  share_commands_ = std::make_unique<ShareCommands>(*this);
  settings_ = std::make_unique<Settings>(*this);
  identity_ = std::make_unique<Identity>(*this);
  assistant_ = std::make_unique<Assistant>(*this);
  open_in_ = std::make_unique<OpenIn>(*this);
}

// The watchers are held by address, so has_live_watcher, watch and unwatch act on the core's own
// object, which must outlive the room. The launch marks are made here instead, and
// expect_watcher_launch fills the same set that start_watchers_at_launch releases. A missing Git
// path does not stop construction: start_repository_watcher turns it into an error, with the
// detail of `git_runtime_problem_` when there is one.
Repositories::Repositories(const AppCore& core)
    : Room(core),
      store_(core.store()),
      git_path_(core.git_path()),
      git_runtime_problem_(core.git_runtime_problem()),
      flight_recorder_(core.flight_recorder()),
      watchers_(&core.watchers()),
      event_sink_(core.event_sink()),
      status_refresh_memo_(make_status_refresh_memo()),
      launch_marks_(make_watcher_launch_marks()) {}

// Takes the watchers from the same accessor as Repositories and Recovery, so all three reach one
// set of watchers and not a set each.
Operations::Operations(const AppCore& core)
    : Room(core),
      store_(core.store()),
      orchestrator_(&core.orchestrator()),
      flight_recorder_(core.flight_recorder()),
      watchers_(&core.watchers()) {}

Doctor::Doctor(const AppCore& core)
    : Room(core),
      store_(core.store()),
      app_db_path_(core.app_db_path()),
      selected_git_runtime_(core.selected_git_runtime()),
      orchestrator_(&core.orchestrator()),
      flight_recorder_(core.flight_recorder()),
      repair_store_(core.repair_store()),
      event_sink_(core.event_sink()) {}

Recovery::Recovery(const AppCore& core)
    : Room(core),
      store_(core.store()),
      orchestrator_(&core.orchestrator()),
      flight_recorder_(core.flight_recorder()),
      watchers_(&core.watchers()),
      event_sink_(core.event_sink()) {}

// The snapshots are created here, not fetched from the core, and take their clock from the
// options, so whoever constructs the core decides what time they see.
History::History(const AppCore& core)
    : Room(core),
      store_(core.store()),
      orchestrator_(&core.orchestrator()),
      flight_recorder_(core.flight_recorder()),
      history_snapshots_(std::make_shared<HistorySnapshots>(core.options().snapshot_clock)) {}

Provisioning::Provisioning(const AppCore& core)
    : Room(core),
      store_(core.store()),
      options_(core.options()),
      orchestrator_(&core.orchestrator()),
      flight_recorder_(core.flight_recorder()),
      event_sink_(core.event_sink()) {}

ProviderCommands::ProviderCommands(const AppCore& core)
    : Room(core),
      store_(core.store()),
      cloud_(&core.cloud()),
      providers_(&core.provider_service()) {}

CloudAccount::CloudAccount(const AppCore& core) : Room(core), cloud_(&core.cloud()) {}

ShareCommands::ShareCommands(const AppCore& core)
    : Room(core),
      store_(core.store()),
      cloud_(&core.cloud()),
      providers_(&core.provider_service()),
      sharing_(&core.share_client()) {}

// workspace_import needs both handles: `cloud_` to ask whether the cached organization policy
// admits a setting, and `store_` to lock the database it then writes.
Settings::Settings(const AppCore& core)
    : Room(core), store_(core.store()), cloud_(&core.cloud()) {}

// The selected runtime and the runtime problem are taken side by side because a resolution can
// carry both at once, as the one built by the test fixture's system_git does.
Identity::Identity(const AppCore& core)
    : Room(core),
      store_(core.store()),
      options_(core.options()),
      selected_git_runtime_(core.selected_git_runtime()),
      git_runtime_problem_(core.git_runtime_problem()) {}

Assistant::Assistant(const AppCore& core)
    : Room(core),
      app_db_path_(core.app_db_path()),
      orchestrator_(&core.orchestrator()),
      flight_recorder_(core.flight_recorder()),
      ai_gateway_(&core.ai_gateway()) {}

OpenIn::OpenIn(const AppCore& core) : Room(core), options_(core.options()) {}

}  // namespace vnt::core
