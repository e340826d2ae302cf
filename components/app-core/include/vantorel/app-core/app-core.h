// The application core: the one object that holds the back end (AppCore), built once at
// start-up (src/startup), with the settings store, Git runtime resolution and repository
// resolution that the command methods share. Each section below names the folder of src/
// where its methods and their private helpers live.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vantorel/app-core/commit.h"
#include "vantorel/app-core/diagnostics.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/editors.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/git_runtime.h"
#include "vantorel/app-core/history_snapshots.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/app-core/open_in.h"
#include "vantorel/app-core/provisioning.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/history-tools/history-tools.h"
#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/lost-work/lost-work.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/json/value.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/repair-engine/repair-engine.h"
#include "vantorel/semantic-composer/semantic-composer.h"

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
class CloudSync;
class CloudTransport;
struct CloudEndpoint;
}
namespace vnt::ai_gateway {
class AiGateway;
}
namespace vnt::core::providers {
class ProviderService;
}
namespace vnt::provider_adapters {
struct ProviderAccount;
struct ProviderConnection;
struct ProviderRepositoryPage;
struct RepositoryProviderLink;
}
namespace vnt::core::providers {
struct ProviderTokenConnectRequest;
struct ProviderConnectionTest;
struct ProviderRepositoryLinkRequest;
struct PullRequestList;
struct PrCommentsPage;
}
namespace vnt::share {
struct ShareSourceIdentity;
// The share commands' records; include share-engine/share-engine.h to use them.
struct ShareOrganizationSummary;
struct ShareOrganizationDetail;
struct ShareOrganizationCreate;
struct ShareListEntry;
struct ShareDetail;
struct ShareOperation;
struct ShareMutationPreview;
struct ShareAuditPage;
struct ReceivedShare;
struct ShareAccessTokenMinted;
struct ShareSourceReviewReceipt;
struct ShareSourceAuthorityAttempt;
struct ShareTreePage;
struct ShareTreeSearchResult;
struct ShareManifestPreview;
struct ShareSourceReviewSnapshot;
struct ShareCreateRequest;
struct ShareSettingsUpdate;
struct ShareRulesUpdate;
struct ShareDeleteRequest;
struct ShareRevokeRequest;
struct ShareSyncRequest;
struct ShareDeliveryRetryRequest;
struct ShareBranchAddRequest;
struct ShareBranchRemoveRequest;
struct FindingAcknowledgement;
struct ShareGrantAdd;
struct ShareGrantUpdate;
struct ShareInvitationResendRequest;
struct ShareInvitationAcceptRequest;
struct ShareAccessTokenMintRequest;
struct ShareAccessTokenRevokeRequest;
struct ShareSourceReviewRequest;
struct ShareSourceAuthorityStart;
struct ShareSourceAuthorityCancel;
struct ShareTreeRequest;
struct ShareTreeSearchRequest;
struct ShareManifestRequest;
}

namespace vnt::core {

class ShareServiceClient;

// The status command's record of what its refresh and reconciliation last saw.
struct StatusRefreshMemo;
std::shared_ptr<StatusRefreshMemo> make_status_refresh_memo();
// The start marks the launch pass holds for the repositories it has yet to try.
struct WatcherLaunchMarks;
std::shared_ptr<WatcherLaunchMarks> make_watcher_launch_marks();

// What resolution makes of a repository id: the caller's own copy of the catalogue entry,
// and where and how Git runs for it.
struct ResolvedRepository {
  Repository repository;
  git::GitContext context;
};

// What the core takes from the world that a test may replace, fixed at construction.
struct AppCoreOptions {
  // The wall clock in Unix seconds: what the capsule sweep judges expiry by, the licence
  // year creation writes and the workspace document's export stamp.
  std::function<std::int64_t()> clock = provisioning::system_unix_seconds;
  // What held history snapshots age by.
  HistorySnapshotRegistry::Clock snapshot_clock = std::chrono::steady_clock::now;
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

  // -- Catalogue (src/repositories) ---------------------------------------------------------

  // Every entry, most recently opened first; with Git each one's remotes are refreshed, and
  // an entry whose refresh fails is answered as stored.
  Result<std::vector<Repository>> catalogue_list() const;
  // Examines the folder with Git and stores it; VNT-REPO-DISCOVERY-0002 (with the existing
  // entry as details) when it is catalogued already. Starts no watcher.
  Result<Repository> catalogue_add(std::string_view path) const;
  // Stops the watcher and deletes the row (only that row); true when one was deleted.
  Result<bool> catalogue_remove(std::string_view repository_id) const;
  // Adds (or re-types, keeping its id) the entry of an initialised submodule declared at
  // `path` of a catalogued parent; the path is confined before any Git runs and the opened
  // folder must resolve inside the parent's.
  Result<Repository> catalogue_open_submodule(std::string_view path,
                                              std::string_view parent_repository_id) const;
  // The repository's declared submodules.
  Result<std::vector<git::SubmoduleInfo>> submodule_list(std::string_view repository_id) const;

  // -- Remotes and what was learned about them (src/repositories) ---------------------------

  // Re-reads the remotes with Git; a remote whose name and URLs are unchanged keeps what was
  // learned about it. Writes only when the list changed; a listing that failed writes
  // nothing and is the error.
  Result<Repository> refresh_catalogue_remotes(std::string_view repository_id) const;
  // Records how a fetch, pull, push or force-push with a "remote" parameter fared with that
  // remote; a failure naming no network or credential problem records nothing.
  Result<void> record_remote_access(std::string_view repository_id,
                                    const OperationRecord& operation) const;
  // Tests the remote, refreshes the list, stores the check into the remote of that name and
  // emits RepositoryChanged.
  Result<RemoteAccessCheck> repository_test_remote(std::string_view repository_id,
                                                   std::string_view remote) const;

  // Emits RepositoryChanged with the reason "operation-completed", naming the operation
  // when the change is one journaled operation's.
  void emit_repository_changed(std::string_view repository_id,
                               std::optional<std::string> operation_id) const;

  // -- Operations: plan, rehearse, execute, restore, reads, cancel, policies (src/operations) ---

  // The preview stored for an identical earlier request (nothing resolved, planned or
  // written), else resolves the repository and plans, journals and reserves the request.
  Result<OperationPreview> operation_plan(const PlanOperationRequest& request) const;
  // Rebuilds the journaled operation's preview and rehearses it in a scratch folder of the
  // checkpoint store; the journal is not touched. VNT-OPERATION-0404 for an unknown id,
  // VNT-OPERATION-0002 "operation has no repository".
  Result<OperationPreview> operation_simulate(std::string_view operation_id) const;
  // Executes a confirmed operation; a failed or rolled-back one is an answer, not an error.
  // After success a removed worktree's and deinitialised submodules' catalogue entries go;
  // after any record the remotes are refreshed, their access recorded and
  // RepositoryChanged emitted. Those follow-ups are only logged when they fail. An error
  // answered once the operation was claimed (a refused push lease) emits RepositoryChanged
  // too, as does the direct form below.
  Result<OperationRecord> operation_execute(const ExecuteOperationRequest& request) const;
  // Plans and executes in one request; a reserved request whose operation finished is
  // replayed (nothing runs, the event is sent again).
  Result<OperationRecord> operation_execute_direct(const PlanOperationRequest& request) const;

  // Resolves request.repository_id, then restores through the orchestrator; the restore's
  // record or error unchanged. "flight_restore" is the same method.
  Result<OperationRecord> operation_restore(const orchestrator::restore::RestoreRequest& request) const;
  Result<OperationRecord> flight_restore(const orchestrator::restore::RestoreRequest& request) const;
  // The journal's record; none for an unknown id.
  Result<std::optional<OperationRecord>> operation_get(std::string_view operation_id) const;
  // Newest first, of one repository or of all; a limit above 500 counts as 500.
  Result<std::vector<OperationRecord>> operation_list(const std::optional<std::string>& repository_id,
                                                      std::optional<std::uint32_t> limit,
                                                      std::uint32_t offset) const;
  Result<void> operation_cancel(std::string_view operation_id) const;
  Result<json::Value> policy_list() const;

  // -- The cloud account: each hands its arguments to `cloud()` and returns its answer and
  // errors unchanged, adding nothing (no repository check, no retry, no logging).

  // The audit queue flushed first (its error dropped, unlogged, all counts 0), then the
  // session's status document, to which "auditFlushed" is added ({"corrupt","failed",
  // "pending","sent"}). No lock is held between the two.
  Result<json::Value> cloud_status() const;
  // The account record, or none when nobody is signed in.
  Result<std::optional<json::Value>> cloud_account() const;
  Result<json::Value> cloud_sign_in_start(std::string_view attempt_id,
                                          std::string_view device_name) const;
  Result<json::Value> cloud_sign_in_poll(std::string_view attempt_id, std::string_view device_code,
                                         std::string_view device_name) const;
  // True when the pending attempt had this id and was dropped.
  bool cloud_sign_in_cancel(std::string_view attempt_id) const;
  // The sign-out report in its JSON form.
  Result<json::Value> cloud_sign_out() const;
  // The overview, or none when nobody is signed in.
  Result<std::optional<json::Value>> cloud_account_overview() const;
  Result<json::Value> cloud_account_profile_update(std::string_view display_name) const;

  // -- Provider connections (src/providers/provider_commands.cpp) ---------------------------
  // Each first reads the signed-in product account from the cached profile (its failure ends
  // the command). A connection id is looked up among the connections that account can see
  // (VNT-OPERATION-0002 "the provider connection is not available for the signed-in product
  // account"); a connection whose credential the cloud gateway holds is never used without
  // that account: VNT-CLOUD-0401 before anything is sent or changed. Include
  // app-core/providers.h for the records.

  // The visible connections, by login then origin.
  Result<std::vector<provider_adapters::ProviderConnection>> provider_connections_list() const;
  // The accounts owning at least one visible connection.
  Result<std::vector<provider_adapters::ProviderAccount>> provider_accounts_list() const;
  // A cloud-held connection answers {"lastTestedAt","login","state"} from what is stored,
  // with no request; a local one is tested with its provider first.
  Result<json::Value> provider_auth_state(std::string_view account_id) const;
  // The device flow, forwarded unchanged to the provider service.
  Result<json::Value> provider_connect_start(
      ProviderKind kind, const std::optional<std::string>& base_url,
      const std::optional<std::string>& replacing_account_id) const;
  Result<json::Value> provider_connect_poll(std::string_view state_id) const;
  // Connects locally; a self-managed GitLab token of a signed-in account is then enrolled at
  // the gateway, whose refusal keeps the local connection. A failed replacement never leaves
  // the surviving connection without its token.
  Result<provider_adapters::ProviderConnection> provider_connect_token(
      const providers::ProviderTokenConnectRequest& request) const;
  // A cloud-held connection's test stores the gateway's connection before the health is read;
  // an answer naming another connection is refused before anything is stored.
  Result<providers::ProviderConnectionTest> provider_connection_test(
      std::string_view connection_id) const;
  // A connection not only on this device is deleted at the gateway first (VNT-CLOUD-0404
  // counts as deleted; any other failure removes nothing), then its rows and token here.
  Result<void> provider_disconnect(std::string_view account_id) const;
  // One page; through the gateway no further page is fetched.
  Result<provider_adapters::ProviderRepositoryPage> provider_repositories_discover(
      std::string_view connection_id, const std::optional<std::string>& cursor,
      std::uint32_t limit) const;
  // The cloud-held flows: signed out is refused before the kind is looked at.
  Result<json::Value> provider_browser_connect_start(ProviderKind kind) const;
  Result<json::Value> provider_app_install_start() const;
  // Only the sign-in check; the entry point opens the page. The signed-in account id.
  Result<std::string> provider_browser_connect_open(std::string_view state_id) const;
  // An object of the attempt's "status", its "error" as the gateway sent it and, once
  // complete, the stored "connection".
  Result<json::Value> provider_browser_connect_poll(std::string_view state_id) const;

  // -- Repository links, pull requests, provider pages (src/providers/review_commands.cpp) --
  // Account id first, as above. A repository id without a catalogue entry is
  // VNT-REPO-DISCOVERY-0001 before anything else is read.

  // Links the request's remote through its connection: the provider itself confirms the
  // repository for a connection held here, the gateway for a cloud-held one. The stored link.
  Result<provider_adapters::RepositoryProviderLink> provider_repository_link(
      const providers::ProviderRepositoryLinkRequest& request) const;
  // The links whose connection the account can see, by remote name.
  Result<std::vector<provider_adapters::RepositoryProviderLink>> provider_repository_links(
      std::string_view repository_id) const;
  Result<void> provider_repository_unlink(std::string_view repository_id,
                                          std::string_view remote_name) const;
  // The linked repository's pull or merge requests: a connection held here lists the open
  // ones (its cache answers when the provider cannot), a cloud-held one every state through
  // the gateway, at most 5 pages of 12. No usable link: an empty live list, nothing asked.
  Result<providers::PullRequestList> provider_prs(std::string_view repository_id) const;
  // One pull request's comments and reviews, oldest first; through the gateway at most 10
  // pages of 100, repeats (by id) dropped. No usable link: an empty page.
  Result<providers::PrCommentsPage> provider_pr_comments(std::string_view repository_id,
                                                         std::uint64_t number) const;
  // The address, unchanged, once it is clean text and an absolute http(s) address on the
  // linked connection's own server (scheme, host and port); VNT-OPERATION-0002 otherwise.
  // It then begins with its scheme, so an opener can never read it as an option. Opens
  // nothing itself.
  Result<std::string> provider_resource_open(std::string_view repository_id,
                                             std::string_view url) const;
  // The key the sharing service lists a provider-linked repository's shares under
  // (src/providers/share_source_key.cpp): the origin through the provider URL policy first
  // (its refusal returned as it is), written canonically (the port only when not the
  // scheme's default), then checked as a share source identity: "github" or "gitlab", an
  // identifier-rule repository id, an https origin of at most 200 bytes. Include
  // share-engine/share-engine.h for the record.
  static Result<share::ShareSourceIdentity> share_source_key_from_remote(
      std::string_view provider, std::string_view origin,
      std::string_view provider_repository_id);

  // The overrides of one operation, or the 200 newest of all; newest first.
  Result<std::vector<policy::PolicyOverride>> policy_overrides(
      const std::optional<std::string>& operation_id) const;
  // The preview the intent engine shows for a type and its parameters, built with the fixed
  // intent text "intent"; the orchestrator's result unchanged.
  Result<OperationPreview> build_intent_preview(const ResolvedRepository& resolved,
                                                OperationType type,
                                                const orchestrator::ParameterMap& parameters) const;

  // -- Sharing (src/sharing/*_commands.cpp) --------------------------------------------------
  // One method per share command, named like it. Each runs only the checks that need the
  // core's own state, then hands its arguments unchanged to `sharing()` (or, for the tree
  // reads, to the client's walks of the resolved repository) and answers its result or error
  // unchanged; a failed check sends nothing and writes nothing. Both commands of a preview and
  // apply pair run the same checks. Each blocks its thread for the service exchange or the
  // walk's Git.
  //
  // The emergency stops (deletion, revocation and branch removal always; a grant update that
  // only pauses or revokes; a settings update that only pauses) first require an organization
  // id that is not blank once Unicode white space is trimmed (VNT-OPERATION-0002 "an emergency
  // stop names the organization that owns the share") and a signed-in account
  // (VNT-CLOUD-0401), before any check of the client.

  Result<std::vector<share::ShareOrganizationSummary>> share_organizations() const;
  Result<share::ShareOrganizationSummary> share_organization_create(
      share::ShareOrganizationCreate request) const;
  Result<share::ShareOrganizationDetail> share_organization_get(std::string_view org_id) const;
  // The shares of the repository's linked provider repository, in this order of checks: the
  // catalogue (VNT-REPO-DISCOVERY-0001, signed in or not), the signed-in account, which must be
  // `account_id` byte for byte, the repository resolved, its provider link ("origin", or the
  // only one whatever its name; none: "this repository has no current provider link; relink
  // its source before listing shares"), a GitHub or GitLab connection, the source key of the
  // connection's origin; then the client's listing, which rewrites the context's cache rows.
  Result<std::vector<share::ShareListEntry>> share_list(std::string_view account_id,
                                                        std::string_view org_id,
                                                        std::string_view repo_id) const;
  Result<share::ShareDetail> share_get(std::string_view org_id, std::string_view share_id) const;
  Result<share::ShareOperation> share_get_operation(std::string_view org_id,
                                                    std::string_view share_id,
                                                    std::string_view operation_id) const;
  // No cursor: the first page.
  Result<share::ShareAuditPage> share_audit_page(std::string_view org_id, std::string_view share_id,
                                                 std::optional<std::string_view> cursor) const;
  Result<std::vector<share::ReceivedShare>> share_received_list() const;

  Result<share::ShareMutationPreview> share_preview_create(share::ShareCreateRequest request) const;
  Result<share::ShareOperation> share_create(share::ShareCreateRequest request) const;
  // An emergency stop when the change is "pause" with no name, mode, evidence, consent or
  // push target.
  Result<share::ShareMutationPreview> share_preview_settings(
      std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const;
  Result<share::ShareOperation> share_update_settings(std::string_view org_id,
                                                      std::string_view share_id,
                                                      share::ShareSettingsUpdate request) const;
  Result<share::ShareMutationPreview> share_preview_rules(std::string_view org_id,
                                                          std::string_view share_id,
                                                          share::ShareRulesUpdate request) const;
  Result<share::ShareOperation> share_update_rules(std::string_view org_id,
                                                   std::string_view share_id,
                                                   share::ShareRulesUpdate request) const;
  // Emergency stops.
  Result<share::ShareMutationPreview> share_preview_delete(std::string_view org_id,
                                                           std::string_view share_id,
                                                           share::ShareDeleteRequest request) const;
  Result<share::ShareOperation> share_delete(std::string_view org_id, std::string_view share_id,
                                             share::ShareDeleteRequest request) const;
  Result<share::ShareMutationPreview> share_preview_revoke(std::string_view org_id,
                                                           std::string_view share_id,
                                                           share::ShareRevokeRequest request) const;
  Result<share::ShareOperation> share_revoke(std::string_view org_id, std::string_view share_id,
                                             share::ShareRevokeRequest request) const;
  Result<share::ShareMutationPreview> share_preview_sync(std::string_view org_id,
                                                         std::string_view share_id,
                                                         share::ShareSyncRequest request) const;
  Result<share::ShareOperation> share_sync_now(std::string_view org_id, std::string_view share_id,
                                               share::ShareSyncRequest request) const;
  Result<share::ShareMutationPreview> share_preview_delivery_retry(
      std::string_view org_id, std::string_view share_id,
      share::ShareDeliveryRetryRequest request) const;
  Result<share::ShareOperation> share_delivery_retry(std::string_view org_id,
                                                     std::string_view share_id,
                                                     share::ShareDeliveryRetryRequest request) const;
  Result<share::ShareMutationPreview> share_preview_branch_add(
      std::string_view org_id, std::string_view share_id,
      share::ShareBranchAddRequest request) const;
  Result<share::ShareOperation> share_branch_add(std::string_view org_id, std::string_view share_id,
                                                 share::ShareBranchAddRequest request) const;
  // Emergency stops.
  Result<share::ShareMutationPreview> share_preview_branch_remove(
      std::string_view org_id, std::string_view share_id, std::string_view branch_id,
      share::ShareBranchRemoveRequest request) const;
  Result<share::ShareOperation> share_branch_remove(std::string_view org_id,
                                                    std::string_view share_id,
                                                    std::string_view branch_id,
                                                    share::ShareBranchRemoveRequest request) const;
  Result<share::ShareMutationPreview> share_preview_finding_acknowledge(
      std::string_view org_id, std::string_view share_id,
      share::FindingAcknowledgement request) const;
  Result<share::ShareOperation> share_finding_acknowledge(
      std::string_view org_id, std::string_view share_id,
      share::FindingAcknowledgement request) const;

  Result<share::ShareMutationPreview> share_preview_grant_add(std::string_view org_id,
                                                              std::string_view share_id,
                                                              share::ShareGrantAdd request) const;
  Result<share::ShareOperation> share_grant_add(std::string_view org_id, std::string_view share_id,
                                                share::ShareGrantAdd request) const;
  // An emergency stop when the action is "pause" or "revoke" with no role and no "expiresAt"
  // member (null counts as one).
  Result<share::ShareMutationPreview> share_preview_grant_update(
      std::string_view org_id, std::string_view share_id, share::ShareGrantUpdate request) const;
  Result<share::ShareOperation> share_grant_update(std::string_view org_id,
                                                   std::string_view share_id,
                                                   share::ShareGrantUpdate request) const;
  Result<share::ShareMutationPreview> share_preview_invite_resend(
      std::string_view org_id, std::string_view share_id, std::string_view grant_id,
      share::ShareInvitationResendRequest request) const;
  Result<share::ShareOperation> share_invite_resend(std::string_view org_id,
                                                    std::string_view share_id,
                                                    std::string_view grant_id,
                                                    share::ShareInvitationResendRequest request) const;
  Result<share::ShareMutationPreview> share_preview_invitation_accept(
      share::ShareInvitationAcceptRequest request) const;
  Result<share::ShareOperation> share_invitation_accept(
      share::ShareInvitationAcceptRequest request) const;
  Result<share::ShareMutationPreview> share_preview_received_token_mint(
      std::string_view grant_id, share::ShareAccessTokenMintRequest request) const;
  Result<share::ShareAccessTokenMinted> share_received_token_mint(
      std::string_view grant_id, share::ShareAccessTokenMintRequest request) const;
  Result<share::ShareMutationPreview> share_preview_received_token_revoke(
      std::string_view grant_id, std::string_view token_id,
      share::ShareAccessTokenRevokeRequest request) const;
  Result<share::ShareOperation> share_received_token_revoke(
      std::string_view grant_id, std::string_view token_id,
      share::ShareAccessTokenRevokeRequest request) const;

  Result<share::ShareSourceReviewReceipt> share_source_review(
      std::string_view org_id, share::ShareSourceReviewRequest request) const;
  // The request's repository must be catalogued (VNT-REPO-DISCOVERY-0001) before the client
  // checks the account and the provider.
  Result<share::ShareSourceAuthorityAttempt> share_source_authority_start(
      share::ShareSourceAuthorityStart request) const;
  Result<share::ShareSourceAuthorityAttempt> share_source_authority_status(
      std::string_view org_id, std::string_view attempt_id) const;
  Result<share::ShareSourceAuthorityAttempt> share_source_authority_cancel(
      std::string_view org_id, std::string_view attempt_id,
      share::ShareSourceAuthorityCancel request) const;

  // The local tree reads: the repository resolved first, then the client's walk of its Git
  // data; `org_id` plays no part. A folder listing stays open between pages under the
  // request's requestId; the other walks end within their call.
  Result<share::ShareTreePage> share_tree_children(std::string_view org_id,
                                                   std::string_view repo_id,
                                                   share::ShareTreeRequest request) const;
  Result<share::ShareTreeSearchResult> share_tree_search(
      std::string_view org_id, std::string_view repo_id,
      share::ShareTreeSearchRequest request) const;
  Result<share::ShareManifestPreview> share_preview_manifest(
      std::string_view org_id, std::string_view repo_id, share::ShareManifestRequest request) const;
  Result<share::ShareSourceReviewSnapshot> share_source_review_snapshot(
      std::string_view org_id, std::string_view repo_id, std::string_view remote_name,
      std::string_view source_branch) const;
  // Ends every open folder listing whose latest page carried `request_id`, waiting for a
  // page being served; none open is no failure. Never fails.
  void share_tree_cancel(std::string_view request_id) const;

  // -- Provisioning: clone, create, discover, fetch (src/provisioning) ----------------------

  // Checks the request and the destination, registers a job and starts its "vantorel-clone"
  // thread; answers the job id. The job reports "provisioning-progress" of kind "clone".
  Result<std::string> clone_repository_start(const CloneJobRequest& request) const;
  // Makes, initialises and catalogues a new repository; no job, no events.
  Result<Repository> create_repository(const CreateJobRequest& request) const;
  // Checks the root, reads the catalogue's folders and starts a "vantorel-discover" job.
  Result<std::string> discover_repositories_start(const DiscoverJobRequest& request) const;
  // True only for a registered job, whose cancel flag is then set.
  bool provisioning_cancel(std::string_view job_id) const;
  // Fetches with progress as "operation-progress"; after success refreshes the remotes and
  // emits RepositoryChanged.
  Result<void> repository_fetch(std::string_view repository_id) const;

  // -- Workspace document (src/workspace) ---------------------------------------------------

  // The portable settings, the catalogue, the change sets and the local policies, read under
  // one lock; any failed read is the error and nothing is answered in part.
  Result<json::Value> workspace_export() const;
  // Checks the format version and vets the settings and repository rows first, then writes
  // everything in one transaction (all or nothing); answers the eight counts.
  Result<json::Value> workspace_import(const json::Value& document) const;

  // -- Settings store (src/settings) --------------------------------------------------------

  // Every setting grouped for display: a JSON array of {"entries", "id", "titleKey"} by
  // group id in byte order, built-in defaults first in each group, retired rows hidden.
  Result<json::Value> settings_get() const;
  // Checks every entry first (organization lock, value check, the cloud's own groups) and
  // writes nothing when one is refused; then stores or resets each entry in order. A failed
  // statement ends the pass; the entries before it stay written.
  Result<void> settings_write(const std::vector<SettingsWritePatch>& patch) const;
  // None when the setting is missing or unreadable; VNT-OPERATION-0002 for a stored value
  // the parser refuses.
  Result<AiProviderSetting> ai_provider_setting() const;
  // False only for a stored updates/autoCheck of exactly "false"; never fails.
  bool update_auto_check_enabled() const;
  // The stored interface scale, 100 when missing or refused by the parser; VNT-STORE-0001
  // when the row cannot be read.
  Result<std::uint32_t> initial_ui_scale() const;

  // -- Git author identity (src/identity) ---------------------------------------------------

  // The identity at the repository's, the user's and Git's effective scope.
  Result<GitAuthorIdentities> git_author_identity_get(std::string_view repository_id) const;
  // Checks the trimmed name and email before anything else, refuses the repository scope in
  // Safe Mode, writes name then email, and answers only what Git reads back byte for byte.
  Result<GitAuthorIdentities> git_author_identity_set(std::string_view repository_id,
                                                      const GitAuthorIdentityUpdate& update) const;
  // One key at one scope ("--local", "--global", or none); absent when Git has no value or an
  // empty one. Any answer but "set" or "not set" is VNT-GIT-RUNTIME-0003. `env` is added to
  // the run's environment (the repository-less runs' own).
  static Result<std::optional<std::string>> git_config_get(const git::GitContext& context,
                                                           const std::optional<std::string>& scope,
                                                           std::string_view key,
                                                           const git::EnvPairs& env = {});
  static Result<GitAuthorIdentity> git_identity_read(const git::GitContext& context,
                                                     const std::optional<std::string>& scope);
  static Result<void> git_config_write_identity_field(const git::GitContext& context,
                                                      std::string_view scope,
                                                      std::string_view key,
                                                      std::string_view value);

  // -- Editors and the other programs a repository opens in (src/editors) -------------------

  // Starts the first installed editor with the path as its one argument, detached.
  Result<void> open_in_editor(std::string_view path) const;
  Result<void> util_reveal(std::string_view repository_id) const;
  Result<void> util_open_terminal(std::string_view repository_id) const;
  Result<void> util_open_editor(std::string_view repository_id) const;
  // Confines the repository-relative path and says where it resolves; never starts anything.
  Result<FileLocation> util_file_location(std::string_view repository_id,
                                          std::string_view path) const;
  Result<void> util_open_file(std::string_view repository_id, std::string_view path) const;
  Result<void> util_reveal_file(std::string_view repository_id, std::string_view path) const;
  Result<void> util_open_file_editor(std::string_view repository_id, std::string_view path) const;
  // The absolute path of an existing regular file inside the repository's working folder.
  Result<std::string> repository_file_checked(std::string_view repository_id,
                                              std::string_view path) const;
  static Result<void> reveal_in_file_manager(std::string_view path);
  static Result<void> open_terminal_at(std::string_view folder);

  // -- Git environment and authentication diagnostics (src/diagnostics) ---------------------

  // The environment report with the runtime and problem resolved at start-up and the editors
  // found at their install locations. Never fails.
  EnvironmentReport environment_get() const;
  // How Git will authenticate, read from its configuration. With a repository id the
  // repository is resolved (its errors returned) and its HTTPS remotes probed; without one
  // Git runs outside every repository (a private folder, no repository discovery) with the
  // user's own configuration. A failed or timed-out
  // configuration query (other than exit 1, "nothing matched") is the error; a remote whose
  // probe fails is only marked "unknown". Runs Git for at most 5 s per run.
  Result<AuthenticationDiagnostics> git_authentication_diagnostics(
      const std::optional<std::string>& repository_id) const;
  // The credential helper that applies to the remote's fetch URL, as configured (a command
  // line, not a label); none when no helper is configured for it (Git's exit 1). A remote URL
  // that cannot be read, or any other failed query, is Git's failure.
  Result<std::optional<std::string>> remote_credential_helper(const git::GitContext& ctx,
                                                              std::string_view remote) const;

  // -- Identity overview (src/identity) -----------------------------------------------------

  // The global Git identity (when both name and email are set), the SSH agent and one
  // credential per helper group of the repository-less diagnostics, and the configured
  // signing key, as a document with byte-ordered keys. Git runs outside every repository.
  Result<json::Value> identity_list() const;

  // -- Commit and conflicts (src/commits), history snapshots (src/history_snapshots) ---------

  // Resolves, checks the request (VNT-OPERATION-0002), takes the repository's lease (busy:
  // VNT-OPERATION-0001 at once), then answers an earlier commit under the same requestId
  // from the journal, or checks the draft against a fresh status and commits. A requestId
  // never commits twice; reused for another payload it is refused.
  Result<CommitResult> repository_commit(std::string_view repository_id,
                                         const CommitRequest& request) const;
  // The draft still matches the repository: object id forms, HEAD's ref and commit, the index
  // tree and the staged paths (in any order). Runs the status capture.
  static Result<void> commit_preconditions_check(const ResolvedRepository& resolved,
                                                 const CommitRequest& request);
  // Git can name the commit's author and committer. Where it cannot, VNT-OPERATION-0001
  // whose recommended action is to set the identity (details name the command,
  // git_author_identity_set); any other failure of the check is Git's.
  static Result<void> commit_identity_check(const git::GitContext& context);
  // Plans and executes the commit under the caller's lease; a reservation lost to a
  // concurrent request is answered by replaying the winner.
  Result<CommitResult> commit_execute(const orchestrator::RepositoryLease& lease,
                                      const ResolvedRepository& resolved,
                                      std::string_view repository_id,
                                      const CommitRequest& request) const;
  // The answer for a request whose id is already reserved by `operation`; runs no Git.
  static Result<CommitResult> commit_request_replay(const CommitRequest& request,
                                                    const OperationRecord& operation);
  // Takes the lease first, then resolves and applies the resolution (the state token and
  // the 1 MiB content limit are checked there); emits RepositoryChanged only on success.
  Result<git::ConflictResolutionResult> repository_resolve_conflict(
      std::string_view repository_id, const git::ConflictResolutionRequest& request) const;
  // Reads the whole bounded history between two fingerprint reads and pins it; page zero.
  Result<HistorySnapshotPage> repository_history_snapshot_start(std::string_view repository_id,
                                                                std::uint32_t limit) const;
  // A page of a held snapshot after checking that the refs have not moved (moved: the
  // snapshot is dropped, VNT-HISTORY-0003). Runs no Git but the fingerprint read.
  Result<HistorySnapshotPage> repository_history_snapshot_page(std::string_view repository_id,
                                                               std::uint32_t limit,
                                                               std::uint32_t offset,
                                                               std::string_view snapshot_id) const;
  // Never fails; a snapshot of another repository is left alone.
  void repository_history_snapshot_dispose(std::string_view repository_id,
                                           std::string_view snapshot_id) const;

  // -- Repository views and watcher control (src/repositories, src/watching) ----------------

  // Refuses a bare repository before anything runs; refreshes the stored remotes unless no
  // configuration file changed since the last refresh; resolves again, so an entry removed
  // meanwhile is VNT-REPO-DISCOVERY-0001; captures the status; and, when no live watcher
  // watches the repository, reconciles outside changes before answering, unless nothing the
  // reconciliation reads changed since it last ran. The refresh's outcome is dropped; a change
  // the reconciliation records, or its failure, is announced as RepositoryChanged.
  Result<git::RepositoryStatus> repository_status(std::string_view repository_id) const;
  // Checks that Git can still enter the stored folder (VNT-REPO-DISCOVERY-0006 when it was
  // denied, -0005 otherwise, the catalogue untouched), stamps the opening, and starts the
  // watcher of a monitored repository; a watcher that fails to start is only logged.
  Result<void> repository_open(std::string_view repository_id) const;
  // The plain views: resolve, then hand every argument to the engine unchanged; its bounds
  // and refusals are the answer. The log and file history answer an empty list only where
  // Git still reads the repository (else Git's failure); an offset past the end, however
  // large, is an empty page. A path is Git's bytes; a file id is a status entry's id, the
  // path's byte form (path_bytes.h).
  Result<std::vector<git::CommitSummary>> repository_log(std::string_view repository_id,
                                                         std::uint64_t offset,
                                                         std::uint32_t limit) const;
  Result<std::vector<git::GitRef>> repository_refs(std::string_view repository_id) const;
  Result<git::CommitDetail> repository_show(std::string_view repository_id,
                                            std::string_view oid) const;
  Result<git::FileDiff> repository_diff(std::string_view repository_id, std::string_view file_id,
                                        bool staged,
                                        const std::optional<DiffDisplayOptions>& options) const;
  Result<git::CompareSummary> repository_compare(std::string_view repository_id,
                                                 std::string_view base_ref,
                                                 std::string_view head_ref) const;
  Result<git::FileDiff> repository_compare_diff(std::string_view repository_id,
                                                std::string_view path,
                                                const std::optional<DiffDisplayOptions>& options,
                                                std::string_view base_ref,
                                                std::string_view head_ref) const;
  Result<git::FileDiff> repository_commit_file_diff(
      std::string_view repository_id, std::string_view path, std::string_view oid,
      const std::optional<DiffDisplayOptions>& options) const;
  Result<std::vector<git::CommitSummary>> repository_file_history(std::string_view repository_id,
                                                                  std::uint32_t limit,
                                                                  std::string_view path) const;
  Result<std::vector<git::ReflogEntry>> repository_reflog(std::string_view repository_id,
                                                          std::uint32_t limit) const;
  Result<git::ConflictFile> repository_conflict_file(std::string_view repository_id,
                                                     std::string_view path) const;
  Result<engine::MediaDiff> diff_media(std::string_view repository_id, std::string_view file_id,
                                       bool staged) const;
  Result<git::LfsStatus> lfs_status(std::string_view repository_id) const;

  // Starts the repository's watcher: a bare repository is VNT-GIT-RUNTIME-0006, a running
  // watcher is success at once. Takes the baseline before the watches start and reconciles
  // after them (a change emits RepositoryChanged "external-change"; a failure is only
  // logged). Any thread may call it, also for the same repository at once.
  Result<void> start_repository_watcher(const Repository& repository) const;
  // Starts the watcher of a monitored repository; a failure (a bare one included) is logged,
  // not returned, so the command that asked still answers. What opening and adding one do.
  void start_watcher_if_monitored(const Repository& repository) const;
  // Marks every monitored entry as starting until the launch pass has tried it, so that a
  // state read before its turn says the watcher is starting, not that it failed. Called
  // before the start-up thread begins; the launch pass releases the marks.
  void expect_watcher_launch() const;
  // The start-up thread's pass: every monitored entry, re-read first, is started; failures
  // are logged and the pass goes on. Never fails.
  void start_watchers_at_launch() const;
  // The focus pass, callable any number of times: reconciles the repositories whose watcher
  // runs (with the window-focus reason) and starts the monitored ones that are neither
  // running nor starting. Never fails.
  void restart_watchers_on_focus() const;
  // Stores the wish and starts or stops the watcher; a start that fails stores false again
  // and is the answer. Turning a bare repository on is VNT-GIT-RUNTIME-0006, flag unchanged.
  Result<void> watch_set(std::string_view repository_id, bool enabled) const;
  // -- Capsules, checkpoints and the flight recorder's timeline (src/capsules) --------------

  // Captures a capsule of the resolved repository made by the user, for no operation, kept
  // 90 days; the flight event naming it is best effort. A label over 4096 characters is
  // VNT-OPERATION-0002 before anything else; resolution and capture errors are returned
  // unchanged (types the store cannot capture are refused there).
  Result<checkpoint::CapsuleRecord> capsule_create(std::string_view repository_id,
                                                   checkpoint::CapsuleType type,
                                                   std::string_view label) const;
  // A catalogued repository's capsules of every type, newest first.
  Result<std::vector<checkpoint::CapsuleRecord>> capsule_list(std::string_view repository_id) const;
  // Sets the flag of the one row and answers it read back; a capsule that repository does
  // not have is VNT-OPERATION-0002 'unknown capsule "{id}"' and nothing changes.
  Result<checkpoint::CapsuleRecord> capsule_set_pinned(std::string_view repository_id,
                                                       std::string_view capsule_id,
                                                       bool pinned) const;
  // The light checkpoints stored under the id; no catalogue check, so an unknown id is [].
  Result<std::vector<checkpoint::CheckpointSummary>> checkpoint_list(
      std::string_view repository_id) const;
  // Once per process, before the launch watchers: removes every catalogued repository's
  // expired capsules (never pinned ones, nor those an unfinished operation names), detaches
  // their flight events, reclaims capsule folders without a row, and emits one notification
  // when anything was removed. Never fails: each problem is logged and the sweep goes on.
  void capsule_retention_sweep() const;
  // The newest events of a catalogued repository, `limit` bounded to 1..500.
  Result<std::vector<flight::FlightEvent>> flight_list(std::string_view repository_id,
                                                       std::uint32_t limit) const;
  // Recording and watcher state of a catalogued repository; only the catalogue check fails.
  Result<FlightRecorderState> flight_recorder_state(std::string_view repository_id) const;

  // -- The repository doctor (src/doctor) ---------------------------------------------------
  // The methods that only read stored rows check the catalogue (VNT-REPO-DISCOVERY-0001, no
  // Git needed); the others resolve. The doctor's errors are returned unchanged.

  // The newest stored report however old; for a repository never scanned, a quick scan
  // exactly as doctor_scan makes it (stored, so the next call does not scan).
  Result<repair_engine::HealthReport> health_get(std::string_view repository_id) const;
  // The newest stored report, none when never scanned; never scans, needs no Git.
  Result<std::optional<repair_engine::HealthReport>> health_last(
      std::string_view repository_id) const;
  // Scans the resolved repository (deep checks when asked) and stores the scan.
  Result<repair_engine::HealthReport> doctor_scan(std::string_view repository_id, bool deep) const;
  // The stored findings, most severe first; [] when never scanned.
  Result<std::vector<repair_engine::DoctorFinding>> doctor_findings(
      std::string_view repository_id) const;
  // With a repository, the recipe with its preconditions evaluated on fresh evidence; without
  // one, every precondition unevaluated and unsatisfied, no Git needed. An unknown id is
  // VNT-OPERATION-0002 'unknown repair recipe "{id}"' either way.
  Result<repair_engine::RepairRecipeView> repair_recipe(
      const std::optional<std::string>& repository_id, std::string_view recipe_id) const;
  // Runs the recipe for the finding group (no scan before or after; the runner takes the
  // repository's lease) and emits RepositoryChanged only for a run it answers.
  // `worktree_folder`: the folder the user chose for a moved worktree (that repair only).
  Result<repair_engine::RepairRun> repair_run(
      std::string_view repository_id, std::string_view finding_group_id, std::string_view recipe_id,
      const std::optional<std::filesystem::path>& worktree_folder = std::nullopt) const;
  // Newest start first.
  Result<std::vector<repair_engine::RepairRun>> repair_runs_list(
      std::string_view repository_id) const;
  // The tasks fresh quick evidence of the resolved repository calls for.
  Result<std::vector<repair_engine::MaintenanceTask>> maintenance_list(
      std::string_view repository_id) const;
  // Takes the repository's lease right after resolving (busy: VNT-OPERATION-0001, nothing
  // run or captured) and holds it through the doctor's checks, capsule and run; emits
  // RepositoryChanged only after success.
  Result<OperationRecord> maintenance_run(std::string_view repository_id,
                                          std::string_view finding_id) const;
  // Writes the report of the newest scan as "doctor-{kind}-{stamp}.txt" into `folder` when
  // given (an existing absolute folder the person chose; VNT-OPERATION-0002 otherwise), else
  // into ".exports" of the repository's capsule folder, with the catalogued folders and HOME
  // masked when asked.
  Result<DoctorExport> doctor_export(std::string_view repository_id, std::string_view kind,
                                     bool redact_paths,
                                     std::optional<std::string_view> folder = std::nullopt) const;
  // None when `redact` is false (nothing read); otherwise every catalogued folder in
  // catalogue order and HOME when it is set and UTF-8.
  Result<std::optional<KnownPaths>> export_redaction_set(bool redact) const;
  // Writes a support bundle into "exports" of the data folder: the newest stored doctor
  // report of each catalogued repository in catalogue order (one that cannot be read is
  // left out and logged, one that cannot be written is null), the environment report, the
  // three newest entries of "logs" beside app.db (none without that folder), and the
  // manifest with this version and the start-up Git's ("unknown" without one); with the
  // redaction set of `redact_paths` applied to every part. Fails only on a catalogue read,
  // an environment report that cannot be serialized ("cannot serialize environment: …")
  // and the bundle writer's errors; blocks while the environment report's Git runs.
  Result<SupportBundle> support_bundle_generate(bool redact_paths) const;
  // -- History, bisect and lost work (src/history) ------------------------------------------
  // Each resolves first, so an unknown id fails before any Git runs; the tools' answers and
  // errors are passed on unchanged.

  // Refreshes the commit index (a failed refresh is ignored: the search answers what the
  // index holds), then searches the parsed query for at most 100 commits.
  Result<std::vector<history_tools::IndexedCommit>> history_search(std::string_view repository_id,
                                                                   std::string_view query) const;
  // The blame of `path` over lines (start, end) when a range is given, else of the whole
  // file; at `revision` when given, else in the working folder's state.
  Result<std::vector<history_tools::BlameLine>> history_blame(
      std::string_view repository_id, std::string_view path,
      std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
      const std::optional<std::string>& revision) const;
  // Bisect steps under the orchestrator's repository lease, each recorded as a flight event.
  Result<history_tools::BisectState> bisect_start(std::string_view repository_id,
                                                  std::string_view good,
                                                  std::string_view bad) const;
  Result<history_tools::BisectState> bisect_next(std::string_view repository_id,
                                                 history_tools::BisectVerdict verdict) const;
  Result<void> bisect_reset(std::string_view repository_id) const;
  // The ranked lost-work candidates, from the orchestrator's checkpoint store among others;
  // the fsck pass only when `deep`.
  Result<std::vector<lost_work::LostWorkCandidate>> lostwork_list(std::string_view repository_id,
                                                                  bool deep) const;
  // Creates the branch at the candidate and answers the commit it verifiably points at;
  // emits RepositoryChanged only after that succeeded.
  Result<std::string> lostwork_recover(std::string_view repository_id,
                                       std::string_view candidate_oid,
                                       std::string_view branch_name) const;

  // -- Assistant: providers, consents, intents, composer (src/assistant) --------------------

  // The gateway's "vantorel-hosted" entries, in its order; never fails.
  std::vector<::vnt::ai_gateway::AiProviderInfo> ai_providers_list() const;
  // Every consent row, by feature.
  Result<std::vector<::vnt::ai_gateway::FeatureConsent>> ai_feature_consent_list() const;
  // Any provider but "vantorel-hosted" is VNT-OPERATION-0002 with nothing written. Then the
  // consent row, then the feature switch ("on" or "off"), then, only when enabled, the
  // setting ai/provider "hosted" through settings_write (so a policy lock refuses it, with
  // the consent and the switch already written).
  Result<void> ai_feature_consent_set(std::string_view feature, ::vnt::ai_gateway::ProviderKind provider,
                                      ::vnt::ai_gateway::DataClass data_class, bool enabled,
                                      bool requires_preview) const;
  // The intent engine's built-in catalogue, copied; never fails.
  std::vector<intent::IntentDefinition> intent_list() const;
  // Matches the text in the repository's context (with the references the 50 newest flight
  // events saw deleted as hints; an unreadable history gives none), planned with
  // build_intent_preview. None when nothing matches.
  Result<std::optional<intent::IntentResolution>> intent_resolve(std::string_view repository_id,
                                                                 std::string_view text) const;
  // The composer's groups over the repository's status; changes nothing.
  Result<std::vector<semantic_composer::CommitGroupProposal>> composer_propose(
      std::string_view repository_id) const;
  // Takes the repository lease right after resolving (VNT-OPERATION-0001 while another
  // operation holds it, nothing staged) and holds it while the composer commits the groups.
  // Once the composer returned an outcome, rollback offer or not, emits RepositoryChanged and
  // answers the outcome as an object with its keys in byte order: "groups" ({"committedOid",
  // "groupId", "validation"}), "preOid", "rollbackOffer" (null, or {"createdOids",
  // "failedGroupId", "resetTarget"}).
  Result<json::Value> composer_apply(
      std::string_view repository_id,
      const std::vector<semantic_composer::CommitGroupProposal>& groups) const;

  // -- Assistant: commit explanations (src/assistant/explain_commands.cpp) ------------------

  // The explanation of the commit `revision` names, saved in the repository's report cache.
  // Unless `force_regenerate`, a saved report is answered before any setting, fact or
  // request. Otherwise the provider the setting allows (or `provider`, when it allows it) is
  // asked through the gateway, and the answer is saved before it is returned: a failed save
  // is the answer, with the usage already recorded.
  Result<json::Value> ai_explain_commit(std::string_view repository_id, std::string_view revision,
                                        bool force_regenerate,
                                        std::optional<::vnt::ai_gateway::ProviderKind> provider) const;
  // The report saved for the commit, none when there is none; no provider is asked and the
  // setting is not read. A report file that cannot be read is VNT-AI-0008.
  Result<std::optional<json::Value>> ai_load_saved_commit_report(std::string_view repository_id,
                                                                 std::string_view revision) const;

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
  HistorySnapshots& history_snapshots() const { return *history_snapshots_; }
  // Derived beside app.db, not created: where the checkpoint store and the agent
  // coordination store keep their folders.
  const std::filesystem::path& capsules_folder() const { return capsules_folder_; }
  const std::filesystem::path& agents_folder() const { return agents_folder_; }
  // The core's own credential broker over the desktop's secret store, on the core's app.db.
  const broker::CredentialBroker& credential_broker() const { return *credential_broker_; }
  // The cloud account service, on the core's app.db and credential broker. Include the
  // cloud-sync facade to use it.
  cloud::CloudSync& cloud() const { return *cloud_; }
  // Provider accounts and connections, on the core's app.db and credential broker. Include
  // app-core/providers.h to use it.
  providers::ProviderService& provider_service() const { return *providers_; }
  // The flight retention read at start-up, for the retention pass.
  std::uint64_t flight_retention_events() const { return flight_retention_events_; }
  // The one door of AI requests, with its consents and usage ledger; its adapters are
  // registered here and never change. Include the gateway's facade to use it.
  ::vnt::ai_gateway::AiGateway& ai_gateway() const { return *ai_gateway_; }
  // The sharing service's client, with the share cache and the open folder listings of
  // pinned trees; it sends through `cloud()`. Include app-core/sharing.h to use it.
  ShareServiceClient& sharing() const { return *sharing_; }

 private:
  // -- State, in declaration order ------------------------------------------------------
  // Left out on purpose: the agent coordination store (nothing reads it; the agents
  // folder stays derived, `agents_folder()`).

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
  std::shared_ptr<WatcherLaunchMarks> launch_marks_;
  std::shared_ptr<CoreEventSink> event_sink_;
  std::filesystem::path capsules_folder_;
  std::filesystem::path agents_folder_;
  std::uint64_t flight_retention_events_ = DEFAULT_FLIGHT_RETENTION_EVENTS;
  std::shared_ptr<ProvisioningJobs> provisioning_jobs_ = std::make_shared<ProvisioningJobs>();
  std::shared_ptr<HistorySnapshots> history_snapshots_;
  // What the status command's remote refresh and reconciliation last saw of each
  // repository, so that it runs them again only when their inputs changed.
  std::shared_ptr<StatusRefreshMemo> status_refresh_memo_ = make_status_refresh_memo();

  AppCore(store::AppStore opened, AppCoreOptions options);
  // `construct` without the lock and the reserve around it.
  static Result<std::shared_ptr<AppCore>> build(const std::filesystem::path& app_db_path,
                                                GitRuntimeResolution resolution,
                                                std::shared_ptr<CoreEventSink> event_sink,
                                                AppCoreOptions options);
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
};

}  // namespace vnt::core
