// The application core: a composition root. AppCore is built once at start-up (src/startup)
// in the order its construction states, owns the handles every room shares (the one app.db
// handle, the credential broker, the cloud service, the orchestrator, the flight recorder
// and its watchers, the event sink) and hands out one service per room, each declared in a
// header of its own; it keeps only the frame every command starts with (repository
// resolution and the change notice). What it reports goes out through the sink of
// vantorel/app-core/events.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vantorel/app-core/editors.h"
#include "vantorel/app-core/git_runtime.h"
#include "vantorel/app-core/room.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/repair-engine/repair-engine.h"

namespace vnt::broker {
class CredentialBroker;
}
namespace vnt::credentials {
class CredentialAccess;
}
namespace vnt::http {
class HttpTransport;
}
namespace vnt::cloud {
class CloudTransport;
struct CloudEndpoint;
}
namespace vnt::ai_gateway {
class AiGateway;
}
namespace vnt::core::providers {
class ProviderService;
}

namespace vnt::core {

class ShareServiceClient;
// The rooms, each in the header its accessor names.
class Assistant;
class CloudAccount;
class Doctor;
class History;
class Identity;
class OpenIn;
class Operations;
class ProviderCommands;
class Provisioning;
class Recovery;
class Repositories;
class Settings;
class ShareCommands;

namespace provisioning {
// Now, from the system clock (provisioning.h).
std::int64_t system_unix_seconds();
}

// What the core takes from the world that a test may replace, fixed at construction.
struct AppCoreOptions {
  // The wall clock in Unix seconds: what the capsule sweep judges expiry by, the licence
  // year creation writes and the workspace document's export stamp.
  std::function<std::int64_t()> clock = provisioning::system_unix_seconds;
  // What held history snapshots age by.
  std::function<std::chrono::steady_clock::time_point()> snapshot_clock =
      std::chrono::steady_clock::now;
  // Where the editors are looked for; the fixed Linux locations by default.
  std::vector<EditorInstallations> editor_installations = default_editor_installations();
  // The cloud's addresses and transport, set by tests and the test-only bridge only; the
  // window program leaves them empty and gets the built-in endpoint over HTTPS.
  std::shared_ptr<const cloud::CloudEndpoint> cloud_endpoint{};
  std::shared_ptr<cloud::CloudTransport> cloud_transport{};
  // The secret store under the core's credential broker, set by tests only; the desktop's
  // own (the Secret Service) when empty.
  std::shared_ptr<credentials::CredentialAccess> credential_access{};
  // The provider service's transport, set by tests and the test-only bridge only (its
  // sockets sent to a fake provider); the shipped one when empty.
  std::shared_ptr<http::HttpTransport> provider_transport{};
};

// Built once by `bootstrap` and then shared for the life of the process; its methods may
// run on many threads at once. Its state is private: one database handle, shared by every
// service it builds, and what start-up resolved.
class AppCore {
 public:
  // Resolves the Git runtime (logging a warning "the bundled Git runtime was not used" with
  // `kind` and `detail` when it met a problem), then constructs. `resource_folder` is used
  // only to find the shipped Git runtime. Any construction error is returned unchanged.
  static Result<std::shared_ptr<AppCore>> bootstrap(
      const std::filesystem::path& app_db_path,
      const std::optional<std::filesystem::path>& resource_folder,
      std::shared_ptr<CoreEventSink> event_sink,
      const std::vector<std::filesystem::path>& system_git_locations =
          default_system_git_locations(),
      AppCoreOptions options = {});

  // Takes the data folder's lock (VNT-STORE-0002 while another back end holds it; nothing
  // is read or written then) and frees the disk space kept for this start, then opens and
  // migrates app.db, deletes retired settings and a refused AI provider, marks
  // operations a previous run left in flight (one flight event each), builds the services,
  // trims every catalogued repository's flight history to the stored retention (announcing
  // what went in one notification) and starts the watch-dispatch thread. Fails with the
  // error of the step that failed; what earlier steps wrote stays. A repository whose trim
  // fails is only logged, so one bad row cannot block every later start; one whose pinned
  // checkpoints cannot be read is logged and not trimmed at all. Once it holds the folder, it
  // keeps disk space for the next start again, whether this one succeeded or not. A step that
  // met a full disk fails with VNT-STORE-0003 naming the data folder.
  static Result<std::shared_ptr<AppCore>> construct(const std::filesystem::path& app_db_path,
                                                    GitRuntimeResolution resolution,
                                                    std::shared_ptr<CoreEventSink> event_sink,
                                                    AppCoreOptions options = {});

  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  // Stops the watchers, then lets the dispatch thread finish the notices already queued and
  // waits for it, so no thread of the core outlives it.
  ~AppCore();

  // -- Repository resolution (src/repositories) ---------------------------------------------

  // The catalogue entry (VNT-REPO-DISCOVERY-0001 for an unknown id, also without Git), then
  // the Git executable (VNT-GIT-RUNTIME-0008 from the recorded problem, else -0001), then
  // the Safe Mode flag of the newest doctor scan (off when none or unreadable). Reads only.
  Result<ResolvedRepository> resolve_repository(std::string_view repository_id) const;
  // The stored folder text of a catalogued repository; needs no Git.
  Result<std::string> repository_workdir(std::string_view repository_id) const;

  // Emits RepositoryChanged with the reason "operation-completed", naming the operation
  // when the change is one journaled operation's.
  void emit_repository_changed(std::string_view repository_id,
                               std::optional<std::string> operation_id) const;

  // -- The rooms: one service each, built once and held for the life of the core ----------
  // Each room's header is a part of this facade that it does not include: a caller includes
  // the header of the room it calls.

  // The catalogue, each remote's learned state, the repository views and watcher control:
  // vantorel/app-core/repositories.h.
  const Repositories& repositories() const { return *repositories_; }
  // Planning, rehearsing, executing and restoring operations, commits and conflict
  // resolutions: vantorel/app-core/operations.h.
  const Operations& operations() const { return *operations_; }
  // The repository doctor: vantorel/app-core/doctor.h.
  const Doctor& doctor() const { return *doctor_; }
  // Capsules, checkpoints and the flight recorder's timeline: vantorel/app-core/recovery.h.
  const Recovery& recovery() const { return *recovery_; }
  // Search, blame, bisect, lost work and the pinned history snapshots:
  // vantorel/app-core/history.h.
  const History& history() const { return *history_; }
  // Clone, discovery, creation and the fetch: vantorel/app-core/provisioning_commands.h.
  const Provisioning& provisioning() const { return *provisioning_; }
  // The provider connection commands, repository links, pull requests and provider pages:
  // vantorel/app-core/provider_commands.h.
  const ProviderCommands& provider_commands() const { return *provider_commands_; }
  // What the cloud account's commands add to `cloud()`: vantorel/app-core/cloud_account.h.
  const CloudAccount& cloud_account() const { return *cloud_account_; }
  // The share commands that need the core's state around `share_client()`:
  // vantorel/app-core/share_commands.h.
  const ShareCommands& share_commands() const { return *share_commands_; }
  // The settings store and the workspace document: vantorel/app-core/settings.h.
  const Settings& settings() const { return *settings_; }
  // The Git author identity, the identity overview, the authentication diagnostics and the
  // environment report: vantorel/app-core/identity.h.
  const Identity& identity() const { return *identity_; }
  // Consents, intents, the commit composer and commit explanations:
  // vantorel/app-core/assistant.h.
  const Assistant& assistant() const { return *assistant_; }
  // A repository or one of its files handed to another program: vantorel/app-core/open_in.h.
  const OpenIn& open_in() const { return *open_in_; }

  // -- What start-up resolved and built, read-only ---------------------------------------

  // app.db, and its one handle: every service of the core shares its connection and mutex.
  const std::filesystem::path& app_db_path() const { return app_db_path_; }
  const store::AppStore& store() const { return store_; }
  // The Git program repository resolution uses, and how start-up chose it (or why not).
  const std::optional<std::filesystem::path>& git_path() const { return git_path_; }
  const std::optional<SelectedGitRuntime>& selected_git_runtime() const {
    return selected_git_runtime_;
  }
  const std::optional<GitRuntimeProblem>& git_runtime_problem() const {
    return git_runtime_problem_;
  }
  // Plans, executes, cancels and restores; holds the checkpoint store (90-day retention for
  // its safety checkpoints), the journal handle and a copy of the flight recorder. Its
  // events reach the event sink through CoreOperationEvents.
  orchestrator::OperationOrchestrator& orchestrator() const { return *orchestrator_; }
  const flight::FlightRecorder& flight_recorder() const { return flight_recorder_; }
  // The doctor's scans, findings, repair history and exports, on the shared handle.
  const repair_engine::RepairStore& repair_store() const { return repair_store_; }
  // Set during construction and never replaced; its notices go to the dispatch thread.
  flight::RepositoryWatchers& watchers() const { return *watchers_; }
  // The policy listings and the overrides recorded against them.
  const policy::PolicyEngine& policy_engine() const { return policy_engine_; }
  // What the core takes from the world, as construction was given it.
  const AppCoreOptions& options() const { return options_; }
  // Where every event of the core goes out.
  const std::shared_ptr<CoreEventSink>& event_sink() const { return event_sink_; }
  // Derived beside app.db, not created: where the checkpoint store and the agent
  // coordination store keep their folders.
  const std::filesystem::path& capsules_folder() const { return capsules_folder_; }
  const std::filesystem::path& agents_folder() const {
    return agent_coordination_->agents_folder();
  }
  // The agent coordination store on the agents folder and a handle of its own, built at
  // start-up and held for the life of the core; nothing reads it yet.
  const policy::AgentCoordination& agent_coordination() const { return *agent_coordination_; }
  // The core's own credential broker over the desktop's secret store, on the core's app.db.
  const broker::CredentialBroker& credential_broker() const { return *credential_broker_; }
  // The cloud account service, on the core's app.db and credential broker. Include the
  // cloud-sync facade to use it.
  cloud::CloudSync& cloud() const { return *cloud_; }
  // Provider accounts and connections, on the core's app.db and credential broker. Include
  // vantorel/app-core/providers.h to use it.
  providers::ProviderService& provider_service() const { return *providers_; }
  // The flight retention read at start-up, for the retention pass.
  std::uint64_t flight_retention_events() const { return flight_retention_events_; }
  // The one door of AI requests, with its consents and usage ledger; its adapters are
  // registered here and never change. Include the gateway's facade to use it.
  ::vnt::ai_gateway::AiGateway& ai_gateway() const { return *ai_gateway_; }
  // The sharing service's client, with the share cache and the open folder listings of
  // pinned trees; it sends through `cloud()`. Include vantorel/app-core/sharing.h to use it.
  ShareServiceClient& share_client() const { return *sharing_; }

 private:
  // -- State, in declaration order ------------------------------------------------------

  store::AppStore store_;
  AppCoreOptions options_;
  std::filesystem::path app_db_path_;
  std::optional<std::filesystem::path> git_path_;
  std::optional<SelectedGitRuntime> selected_git_runtime_;
  std::optional<GitRuntimeProblem> git_runtime_problem_;
  std::unique_ptr<orchestrator::OperationOrchestrator> orchestrator_;
  flight::FlightRecorder flight_recorder_;
  std::shared_ptr<broker::CredentialBroker> credential_broker_;
  repair_engine::RepairStore repair_store_;
  std::unique_ptr<providers::ProviderService> providers_;
  std::shared_ptr<cloud::CloudSync> cloud_;
  std::shared_ptr<ShareServiceClient> sharing_;
  policy::PolicyEngine policy_engine_;
  std::shared_ptr<::vnt::ai_gateway::AiGateway> ai_gateway_;
  std::unique_ptr<flight::RepositoryWatchers> watchers_;
  std::shared_ptr<CoreEventSink> event_sink_;
  std::filesystem::path capsules_folder_;
  std::unique_ptr<policy::AgentCoordination> agent_coordination_;
  // Read at start-up, before the retention pass.
  std::uint64_t flight_retention_events_ = 0;

  friend class Room;
  AppCore(store::AppStore opened, AppCoreOptions options);
  // `construct` without the lock and the reserve around it.
  static Result<std::shared_ptr<AppCore>> build(const std::filesystem::path& app_db_path,
                                                GitRuntimeResolution resolution,
                                                std::shared_ptr<CoreEventSink> event_sink,
                                                AppCoreOptions options);
  // Every room, on the handles built before it.
  void build_rooms();
  // Trims each catalogued repository's flight history to the stored retention and
  // announces what went. Never fails: a catalogue that cannot be listed skips the pass, and
  // a repository whose pinned checkpoints cannot be listed or whose trim fails is logged
  // (warning, `repo`) and left as it is. Emits one notification when any repository lost
  // events.
  void trim_flight_history() const;
  // The Git program, or the error repository resolution gives without one.
  Result<std::filesystem::path> required_git_path() const;
  // The injected clock's time as UTC timestamp text.
  std::string utc_now() const;

  flight::NoticeQueue watch_notices_;
  std::thread watch_dispatch_;
  // This process's hold on the data folder, taken before app.db was opened.
  store::DataFolderLock data_folder_lock_;
  // Built last, on the handles above, and gone before them.
  std::unique_ptr<Repositories> repositories_;
  std::unique_ptr<Operations> operations_;
  std::unique_ptr<Doctor> doctor_;
  std::unique_ptr<Recovery> recovery_;
  std::unique_ptr<History> history_;
  std::unique_ptr<Provisioning> provisioning_;
  std::unique_ptr<ProviderCommands> provider_commands_;
  std::unique_ptr<CloudAccount> cloud_account_;
  std::unique_ptr<ShareCommands> share_commands_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Identity> identity_;
  std::unique_ptr<Assistant> assistant_;
  std::unique_ptr<OpenIn> open_in_;
};

}  // namespace vnt::core
