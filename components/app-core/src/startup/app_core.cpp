#include "vantorel/app-core/app-core.h"

#include <string>
#include <system_error>
#include <utility>

#include "../ai/hosted_adapter.h"
#include "../assistant/composer_runs.h"
#include "../operations/held_notices.h"
#include "../settings/setting_rows.h"
#include "../watching/watch_dispatch.h"
#include "log_target.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/app-core/assistant.h"
#include "vantorel/app-core/cloud_account.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/history.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/open_in.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/policy_audit.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/provisioning.h"
#include "vantorel/app-core/provisioning_commands.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/app-core/share_commands.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/base/text.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCheckpointRetentionDays = 90;

// The folder holding app.db, or "." when the path names no folder.
fs::path data_folder_of(const fs::path& app_db_path) {
  const fs::path parent = app_db_path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

fs::path beside_app_db(const fs::path& app_db_path, std::string_view name) {
  return data_folder_of(app_db_path) / name;
}

// The cloud service on the core's broker: the built-in endpoint over HTTPS unless a test
// gave its own.
std::shared_ptr<cloud::CloudSync> build_cloud(const store::AppStore& store,
                                              std::shared_ptr<broker::CredentialBroker> broker,
                                              const AppCoreOptions& options) {
  cloud::CloudEndpoint endpoint =
      options.cloud_endpoint ? *options.cloud_endpoint : cloud::CloudEndpoint::built_in();
  std::shared_ptr<cloud::CloudTransport> transport =
      options.cloud_transport ? options.cloud_transport
                              : cloud::HttpCloudTransport::for_endpoint(endpoint);
  cloud::CloudSyncOptions cloud_options;
  // A signed-out account's cloud-derived caches go with it; the local work stays.
  cloud_options.clear_account_data = [](store::Connection& db,
                                        std::string_view account_id) -> Result<void> {
    VNT_TRY_VOID(share::ShareCache::clear_account(db, account_id));
    return provider_adapters::ProviderStore::clear_account_cache(db, account_id);
  };
  return std::make_shared<cloud::CloudSync>(store, std::move(broker), std::move(endpoint),
                                            std::move(transport), std::move(cloud_options));
}

}  // namespace

std::string_view repository_change_reason_name(RepositoryChangeReason reason) {
  switch (reason) {
    case RepositoryChangeReason::ExternalChange: return "external-change";
    case RepositoryChangeReason::OperationCompleted: return "operation-completed";
    case RepositoryChangeReason::Watcher: return "watcher";
  }
  return "external-change";
}

AppCore::AppCore(store::AppStore opened, AppCoreOptions options)
    : store_(std::move(opened)),
      options_(std::move(options)),
      flight_recorder_(store_),
      repair_store_(store_),
      policy_engine_(store_) {}

AppCore::~AppCore() {
  // Stopping the watchers first means nothing sends after the close, so the dispatch
  // thread ends once it has handled what was already queued.
  if (watchers_) watchers_->stop_all();
  // No Git child of an open folder listing outlives the core.
  if (sharing_) sharing_->folder_listings().close_all();
  watch_notices_.close();
  if (watch_dispatch_.joinable()) watch_dispatch_.join();
}

Result<std::shared_ptr<AppCore>> AppCore::bootstrap(
    const fs::path& app_db_path, const std::optional<fs::path>& resource_folder,
    std::shared_ptr<CoreEventSink> event_sink, const std::vector<fs::path>& system_git_locations,
    AppCoreOptions options) {
  GitRuntimeResolution resolution = resolve_git_runtime(resource_folder, system_git_locations);
  if (resolution.problem) {
    log::warn(kLogTarget, "the bundled Git runtime was not used",
              {log::Field("kind", git_runtime_problem_kind_name(resolution.problem->kind)),
               log::Field("detail", resolution.problem->detail)});
  }
  return construct(app_db_path, std::move(resolution), std::move(event_sink), std::move(options));
}

Result<std::shared_ptr<AppCore>> AppCore::construct(const fs::path& app_db_path,
                                                    GitRuntimeResolution resolution,
                                                    std::shared_ptr<CoreEventSink> event_sink,
                                                    AppCoreOptions options) {
  // Before anything reads app.db: a second back end would take the operations of the first
  // for interrupted ones and run its own on the same repositories.
  VNT_TRY(store::DataFolderLock lock, store::lock_data_folder(app_db_path));
  store::release_space_reserve(app_db_path);
  auto built = build(app_db_path, std::move(resolution), std::move(event_sink), std::move(options));
  // Also after a failed start, so that the next one, after the user mends it, has the room.
  store::renew_space_reserve(app_db_path);
  if (!built) {
    if (!store::is_disk_full_error(built.error())) return built;
    return data_folder_full_error(text::lossy_utf8(data_folder_of(app_db_path).native()),
                                  built.error().what_happened);
  }
  (*built)->data_folder_lock_ = std::move(lock);
  return built;
}

Result<std::shared_ptr<AppCore>> AppCore::build(const fs::path& app_db_path,
                                                GitRuntimeResolution resolution,
                                                std::shared_ptr<CoreEventSink> event_sink,
                                                AppCoreOptions options) {
  std::optional<fs::path> git_path;
  if (resolution.runtime) git_path = resolution.runtime->path;

  VNT_TRY(store::AppStore opened, store::open_app_db(app_db_path));
  VNT_TRY_VOID(delete_retired_settings(opened));
  VNT_TRY_VOID(delete_refused_ai_provider(opened));

  std::shared_ptr<AppCore> core(new AppCore(std::move(opened), std::move(options)));
  core->app_db_path_ = app_db_path;
  core->git_path_ = std::move(git_path);
  core->selected_git_runtime_ = std::move(resolution.runtime);
  core->git_runtime_problem_ = std::move(resolution.problem);
  core->event_sink_ = std::move(event_sink);
  // Outside changes found as the program's own work begins are announced as the watcher's
  // would be, before the work's own notice.
  core->flight_recorder_.on_outside_changes_before_own_work(
      [sink = core->event_sink_](const std::string& repository_id) {
        sink->emit(RepositoryChanged{repository_id, RepositoryChangeReason::ExternalChange});
      });

  // The provider service holds the broker, so the broker comes first; it connects to the
  // secret store only when first used, so a start never waits on it.
  core->credential_broker_ =
      core->options_.credential_access
          ? std::make_shared<broker::CredentialBroker>(
                core->store_,
                std::make_unique<broker::OsCredentialStore>(core->options_.credential_access))
          : std::make_shared<broker::CredentialBroker>(core->store_);
  if (core->options_.provider_transport) {
    core->providers_ = std::make_unique<providers::ProviderService>(
        providers::ProviderStores::clones_of(core->store_), core->credential_broker_,
        providers::default_github_client, providers::default_gitlab_client,
        providers::ProviderWorld{.transport = core->options_.provider_transport});
  } else {
    core->providers_ = providers::init_services(
        providers::ProviderStores::clones_of(core->store_), core->credential_broker_);
  }

  VNT_TRY(auto interrupted, journal::recover_interrupted(core->store_));
  if (!interrupted.empty()) {
    log::warn(kLogTarget, "crash recovery: operations marked requires-intervention",
              {log::Field("count", interrupted.size())});
    VNT_TRY_VOID(core->flight_recorder_.record_interrupted_operations(interrupted));
  }
  VNT_TRY_VOID(record_interrupted_composer_runs(composer_runs_folder(app_db_path), core->flight_recorder_));

  core->capsules_folder_ = beside_app_db(app_db_path, "capsules");
  core->orchestrator_ = std::make_unique<orchestrator::OperationOrchestrator>(
      checkpoint::CheckpointStore(core->capsules_folder_, core->store_), core->store_,
      core->flight_recorder_, kCheckpointRetentionDays,
      std::make_shared<CoreOperationEvents>(core->event_sink_));
  core->orchestrator_->set_branch_lease_source(
      std::make_shared<policy::EngineBranchLeaseSource>(policy::PolicyEngine(core->store_)));
  core->agent_coordination_ = std::make_unique<policy::AgentCoordination>(
      beside_app_db(app_db_path, "agents"), core->store_);
  core->cloud_ = build_cloud(core->store_, core->credential_broker_, core->options_);
  // Changes across the keyring and app.db that a stop caught half done are settled before
  // anything reads the account or a connection; a keyring that cannot be read leaves them
  // for the next start (and for the next cloud status).
  if (auto settled = core->cloud_->finish_unfinished_changes(); !settled)
    log::warn(kLogTarget, "cannot finish an interrupted sign-in change: " +
                              settled.error().fmt_display());
  if (auto settled = providers::finish_unfinished_connection_saves(*core->providers_); !settled)
    log::warn(kLogTarget, "cannot finish an interrupted provider connection save: " +
                              settled.error().fmt_display());
  VNT_TRY(share::ShareCache share_cache, share::ShareCache::open(core->store_));
  core->sharing_ = std::make_shared<ShareServiceClient>(std::move(share_cache), core->cloud_);
  // The gateway's own transport has no network and the local placeholder refuses every
  // request; the hosted assistant is reached through the cloud client instead. Whether a
  // request may use it is the provider setting's and the gateway's decision, not start-up's.
  core->ai_gateway_ = std::make_shared<ai_gateway::AiGateway>(
      ai_gateway::AiGateway(core->store_, std::make_shared<ai_gateway::NoNetworkTransport>())
          .with_provider(std::make_shared<ai_gateway::DeferredLocalAdapter>())
          .with_provider(std::make_shared<ai::HostedAiAdapter>(core->cloud_)));
  core->orchestrator_->set_policy_hook(
      std::make_shared<policy::EnginePolicyHook>(policy::PolicyEngine(core->store_)));
  core->orchestrator_->set_policy_audit_sink(
      std::make_shared<CorePolicyAuditSink>(core->cloud_));
  core->flight_retention_events_ = read_flight_retention(core->store_);
  core->trim_flight_history();

  core->watchers_ = std::make_unique<flight::RepositoryWatchers>(core->watch_notices_);
  WatchDispatch dispatch{core->flight_recorder_, core->store_, core->git_path_,
                         core->event_sink_};
  try {
    core->watch_dispatch_ =
        std::thread([notices = core->watch_notices_, dispatch = std::move(dispatch)] {
          flight::run_watch_dispatch(notices, [&dispatch](const flight::WatchNotice& notice) {
            dispatch_watch_notice(dispatch, notice);
          });
        });
  } catch (const std::system_error& error) {
    return git_operation_error("watcher", std::string("dispatcher failed: ") + error.what());
  }
  core->build_rooms();
  return core;
}

void CoreOperationEvents::progress(const orchestrator::OperationProgress& event) {
  sink_->emit(event);
}

void CoreOperationEvents::repository_changed(const std::string& repository_id,
                                             const std::string& operation_id) {
  if (HeldRepositoryNotices::held(repository_id)) return;  // the entry point sends it
  sink_->emit(
      RepositoryChanged{repository_id, RepositoryChangeReason::OperationCompleted, operation_id});
}

void AppCore::emit_repository_changed(std::string_view repository_id,
                                      std::optional<std::string> operation_id) const {
  event_sink_->emit(RepositoryChanged{std::string(repository_id),
                                      RepositoryChangeReason::OperationCompleted,
                                      std::move(operation_id)});
}

std::string AppCore::utc_now() const {
  return unix_secs_to_utc_text(static_cast<std::uint64_t>(options_.clock()));
}

}  // namespace vnt::core
