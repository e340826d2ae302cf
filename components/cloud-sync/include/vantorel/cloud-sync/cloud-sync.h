// The cloud account service: the transport of every request to the cloud service
// (cloud_transport.h), the session with its locks, refresh and stored grant
// (cloud_session.h and CloudSync below), the device sign-in and sign-out (cloud_sign_in.h),
// the provider gateway's authenticated requests (cloud_gateway.h), the signed-in account and
// its overview (cloud_account.h), the hosted assistant's request, and the organization policy
// cached in app.db that locks settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/cloud-sync/cloud_account.h"
#include "vantorel/cloud-sync/cloud_audit.h"
#include "vantorel/cloud-sync/cloud_gateway.h"
#include "vantorel/cloud-sync/cloud_session.h"
#include "vantorel/cloud-sync/cloud_sign_in.h"
#include "vantorel/cloud-sync/cloud_transport.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

// One element of the cached policy document's "lockedSettings".
struct LockedSetting {
  std::string group_id;
  std::string key;
  std::string value;
  std::string reason;  // empty when missing or not a text

  // None for an element to skip: not an object, or without a text "groupId", "key" or
  // "value".
  static std::optional<LockedSetting> from_json(const json::Value& element);
};

// Nothing when `document` lets the write of `value` (none: removing the setting) to
// group/key go ahead; otherwise VNT-POLICY-0001 naming the first entry, in array order, that
// pins the setting to another value. A "lockedSettings" that is missing or not an array
// locks nothing.
Result<void> policy_refuse_locked_setting(const json::Value& document, std::string_view group,
                                          std::string_view key,
                                          std::optional<std::string_view> value);

// How a CloudSync waits and tells the time; the defaults are the program's, tests shorten
// the wait and fix the clock.
struct CloudSyncOptions {
  // How long `lock_session` waits for another process's hold on "cloud-session.lock".
  std::chrono::milliseconds lock_file_wait{std::chrono::seconds(30)};
  // The current UTC time as text of the form YYYY-MM-DDTHH:MM:SSZ.
  std::function<std::string()> now_utc = now_utc_text;
  // The overall limit of one hosted assistant request.
  std::chrono::milliseconds assistant_limit{std::chrono::seconds(65)};
  // Removes what other components keep for a signed-out account (its share cache, its
  // connections' provider caches), on the locked connection inside the sign-out's
  // transaction; none: nothing beyond the cloud's own rows.
  std::function<Result<void>(store::Connection&, std::string_view account_id)>
      clear_account_data;
};

// The cloud account service: its locks across threads and processes, the "cloud" settings,
// the stored session (the secret "cloud/session"), its refresh, and the signed-in account as
// the cached profile tells it. One value is built by the core and shared for the life of the
// process; every method may be called from any thread.
//
// Locks, always taken in this order and released in reverse: the process-wide session lock
// (one per process, shared by every CloudSync), the lock file "cloud-session.lock" beside
// app.db (the two together: `lock_session`), the first and then the second in-process
// session lock, and last the locks of single fields. The app.db lock is taken inside them,
// for one statement or transaction at a time, never around a session lock or a request.
class CloudSync {
 public:
  // Derives the lock file from the store's path (none without one); touches no file. The
  // shipped program passes `CloudEndpoint::built_in()` and its HttpCloudTransport.
  CloudSync(store::AppStore store, std::shared_ptr<broker::CredentialBroker> credentials,
            CloudEndpoint endpoint, std::shared_ptr<CloudTransport> transport,
            CloudSyncOptions options = {});

  const CloudEndpoint& endpoint() const { return endpoint_; }
  CloudTransport& transport() const { return *transport_; }
  const broker::CredentialBroker& credentials() const { return *credentials_; }
  // "cloud-session.lock" in the folder of app.db; none when the store has no path.
  const std::optional<std::filesystem::path>& session_lock_path() const { return lock_path_; }

  // Whether the cached organization policy ("cloud-policy"/"doc", unless "expiresAt" is not
  // later than now) lets the write go ahead. A document that is not JSON locks nothing.
  // Fails with VNT-POLICY-0001 for a locked setting, or VNT-STORE-0001 "cannot read
  // setting: …" when a row cannot be read. Locks the store once per row read; writes
  // nothing. Callable from any thread.
  Result<void> cached_organization_policy(std::string_view group, std::string_view key,
                                          std::optional<std::string_view> value) const;

  // The organization of the cached, unexpired policy document (its "orgId", a non-empty
  // text), the one whose audit trail receives this device's events; none without one. The
  // program does not fetch that document: it is what an earlier cache left.
  Result<std::optional<std::string>> cached_organization_id() const;

  // -- Locks -------------------------------------------------------------------------------

  // The session coordination lock: the process-wide lock (waited for as long as it takes),
  // then the lock file, opened or created and locked whole with flock. Another process's
  // hold is waited for `lock_file_wait` at most: VNT-STORE-0001 "cannot coordinate the
  // desktop session with another app process: another app process has held the session lock
  // for 30 seconds" (the process-wide lock released again). "cannot open the desktop session
  // coordination lock: {}" when the file cannot be opened.
  Result<SessionLockGuard> lock_session() const;
  // The in-process session locks; each holds until the returned value goes.
  SessionHold lock_first() const { return SessionHold(first_lock_); }
  SessionHold lock_second() const { return SessionHold(second_lock_); }

  // -- Settings of group "cloud" (and the others the cloud reads) ----------------------------

  // The value of one row; none when the row is missing or holds NULL. VNT-STORE-0001
  // "cannot read setting: {}".
  Result<std::optional<std::string>> read_setting(std::string_view group,
                                                  std::string_view key) const;
  // Upserts the value (a new row gets the source 'global', an existing one keeps its own),
  // or deletes the row when none is given. "cannot write setting: {}", "cannot reset
  // setting: {}".
  Result<void> write_setting(std::string_view group, std::string_view key,
                             std::optional<std::string_view> value) const;
  // Deletes the rows "profile", "sessionExpiresAt", "refreshExpiresAt" and "deviceId" of
  // group "cloud" in one transaction; the installation identity and the other keys stay.
  Result<void> clear_cloud_account_settings() const;

  // -- The stored session --------------------------------------------------------------------

  // The secret "cloud/session" read through the broker; none when there is none. A text that
  // is not a session fails with VNT-CLOUD-0510 "corrupt stored session: {reason}" (the reason
  // never quotes the text) and is left in place. Takes no lock and never refreshes.
  Result<std::optional<broker::StoredSession>> read_stored_session() const;
  // The same read and check, answering only whether a session is stored: no copy is made.
  Result<bool> session_stored() const;
  // Due when "sessionExpiresAt" is missing or not a timestamp, or fewer than 301 seconds
  // remain. A failed read is returned, never taken for "due".
  Result<bool> refresh_due() const;
  // Refreshes the stored session, only when due unless forced: POST "/v1/session/refresh"
  // with the refresh token and no bearer, the answer read as a grant and stored. A refusal
  // the service calls a refresh race succeeds when another holder has refreshed the session
  // meanwhile; a grant of another account or device, or one that cannot be read or stored,
  // removes the sign-in (`discard_refused_refresh`); any other failure leaves it as it was.
  // The caller holds `lock_session` and both in-process locks.
  Result<void> refresh_session(bool force) const;
  // `refresh_session(false)` under `lock_session` and both in-process locks.
  Result<void> refresh_session_locked() const;
  // Removes the sign-in from this device and nothing else: the secret "cloud/session", then
  // the account's settings rows, stopping at the first failure. The catalogue, the journal,
  // checkpoints and every other local table stay. The caller holds the session locks.
  Result<void> clear_stored_sign_in() const;
  // After a refused refresh: deletes "cloud/session" and the account rows (each whatever the
  // other gave) and returns the refusal, or the error naming what could not be removed.
  VntError discard_refused_refresh(VntError refusal) const;
  // Stores a grant in the secret store and the four account rows as one step: a failure in
  // the middle returns both to what they held before, or else removes the sign-in, never
  // leaving a credential the rows do not describe. The caller holds `lock_session` and the
  // second in-process lock.
  Result<void> persist_sign_in_grant(SignInGrant grant) const;

  // -- The signed-in account -----------------------------------------------------------------

  // The row "cloud"/"profile" as JSON; none when absent; VNT-CLOUD-0510 "corrupt cached
  // profile: {}" for a text that is not JSON.
  Result<std::optional<json::Value>> cached_profile() const;
  // The profile's "userId"; none when no profile is cached. Reads local state only: no lock,
  // no request, no check of the stored session.
  Result<std::optional<std::string>> cached_account_id() const;
  // Finishes or undoes, under the session locks, every change of the sign-in that a stop
  // caught between the keyring and app.db: a sign-out is completed; a sign-in whose session
  // reached the keyring gets its account rows, one that did not leaves the rows as they are.
  // Run at start before anything reads the account, and again by `status`; without such a
  // change it costs one query and touches neither the keyring nor a lock. A keyring or
  // database failure is returned and leaves the rest for the next run.
  Result<void> finish_unfinished_changes() const;

  // The account record of the stored session's cached profile, from local state alone (no
  // request, no refresh) under the second in-process lock only; none when no session is
  // stored or no profile is cached. Fails when either cannot be read, or the profile lacks a
  // valid "userId", "email" or "displayName".
  Result<std::optional<json::Value>> cloud_account() const;
  // Changes the display name at the service: the name validated first (nothing locked or
  // sent when it is refused), then under `lock_session` and both in-process locks to the end
  // a due refresh and PUT /v1/account/profile, one forced refresh and one resend after a
  // refusal with VNT-CLOUD-0401 (a second such refusal removes the sign-in and is returned).
  // The cached profile is rewritten, its other members kept, only once the answer names the
  // session's account, the cached email and exactly the validated name; the record of the
  // rewritten profile is returned. No log line carries the name.
  Result<json::Value> update_account_profile(std::string_view display_name) const;
  // The account page's document, its keys sorted: "account", "devices" ({"items"}, null when
  // the read failed), "fetchedAt", "organizations", "session" (four "cloud" rows) and
  // "unavailable" (one {"reason","section"} per failed list, in reading order). Each list is
  // one gateway GET that fails on its own; none, with nothing sent, when `cloud_account`
  // gives none. Only a local read fails the call. Takes no lock across its steps.
  Result<std::optional<json::Value>> account_overview() const;

  // -- The audit queue -----------------------------------------------------------------------

  // The installation's audit key, "ak-" and a UUID (the secret "cloud/audit-key"), made on
  // first use under the session coordination lock so that only one is ever made. Never
  // logged. The caller holds no session lock.
  Result<std::string> audit_key() const;
  // Queues the event for the organization under the signed-in account (VNT-CLOUD-0401 when
  // none is cached), at the injected clock's time.
  Result<void> enqueue_audit_event(std::string_view org_id, const json::Value& event) const;
  // Sends the due rows of the stored session's account; all zeros, with nothing read, made
  // or sent, when the queue is empty or no session is stored. Takes no session lock.
  Result<AuditFlushOutcome> flush_audit_queue() const;

  // -- Status ------------------------------------------------------------------------------------

  // Whether the device is signed out, offline or online, keeping the sign-in in step with the
  // service: a due refresh, the session probe GET /v1/session, one forced refresh and one
  // more probe after an unauthorised answer; a rejected session removes the sign-in (only
  // that). The document's keys: auditQueuePending, baseUrl, capsuleSync, lastSyncAt, note,
  // requiresReauth, sessionError, state. Only a local failure is an error. Holds the session
  // coordination lock throughout; the caller holds no session lock.
  Result<json::Value> status() const;
  // True only for "cloud"/"capsuleSync" exactly "on".
  Result<bool> capsule_sync_enabled() const;

  // -- Device sign-in and sign-out ---------------------------------------------------------

  // Starts an attempt (replacing any pending one): the installation identity, made once,
  // and POST "/v1/device/code"; the service's answer whole, once its approval link and
  // device code passed. Any failure after the attempt was recorded drops this attempt only.
  Result<json::Value> start_sign_in(std::string_view attempt_id, std::string_view device_name);
  // One POST "/v1/device/token" for the pending attempt, under the session coordination lock
  // and the second in-process lock throughout: "approved" stores the grant, it and "denied"
  // and "expired" end the attempt, anything else keeps it, as a failed request does. The
  // answer, an approved one without its "sessionToken" and "refreshToken".
  Result<json::Value> poll_sign_in(std::string_view attempt_id, std::string_view device_code,
                                   std::string_view device_name);
  // True when the pending attempt had exactly this id and was dropped. Never fails.
  bool cancel_sign_in(std::string_view attempt_id);
  // Under the pending sign-in lock: checks the pending attempt (of `attempt_id` when one is
  // given) and its approval link once more, then hands the link to `open` and returns what
  // it returned (none, or the system's message of a failed start).
  Result<std::optional<std::string>> open_sign_in_approval(
      std::optional<std::string_view> attempt_id,
      const std::function<std::optional<std::string>(std::string_view)>& open) const;
  // Whether an attempt is pending (of any id).
  bool sign_in_pending() const;

  // Signs this device out: the intent recorded first (a stop from there on is finished at
  // the next start); the signed-in account's queued audit events sent first when they can
  // be; the logout sent once (revoked only when it was sent and answered 2xx); then the
  // stored sign-in, and in one transaction the account rows, the account's unsent audit
  // rows and the data `clear_account_data` names; last the pending sign-in and the pending
  // provider authorization. The catalogue, the journal, capsules, the flight recorder, scans,
  // provider connections and every other local table stay. The caller holds no session lock.
  Result<SignOutResult> sign_out();

  // -- The provider gateway ---------------------------------------------------------------
  //
  // Every gateway call checks its own arguments first (nothing locked or sent when one
  // fails), then runs `gateway_request`. The caller holds no session lock.

  // The frame of every authenticated gateway request: `path` (relative to "/v1", every value
  // in it checked by the caller) sent by `send` with `body` (post_json only, null otherwise)
  // under the session coordination lock and both in-process locks, the session refreshed
  // when due and its token the bearer; VNT-CLOUD-0401 when no session is stored. A refusal
  // with VNT-CLOUD-0401 forces one refresh and one more send of the same body; a second
  // refusal, or a forced refresh refused so, removes the sign-in (only that:
  // `clear_stored_sign_in`) and is returned. Every other failure is returned unchanged. An
  // answer of 404, or whose "code" is "VNT-CLOUD-0404", is VNT-CLOUD-0404 with the body's
  // "summary" and "recommendedAction" when they are texts; another outside 2xx is
  // VNT-CLOUD-0510 "the gateway refused {label} with HTTP {status}"; a 2xx gives its body.
  Result<json::Value> gateway_request(std::string_view path, GatewaySend send,
                                      const json::Value* body, std::string_view label) const;

  // Starts a browser authorization at "github" or "gitlab" (another text is refused before
  // anything is sent): POST /oauth/{provider}/start with {}. The answer's attempt becomes
  // the pending authorization once its id, its browser destination and its expiry passed;
  // until then an earlier one stays. The result: {"expiresAt","kind","stateId"}.
  Result<json::Value> gateway_authorization_start(std::string_view provider);
  // The same for the GitHub app installation: POST /oauth/github-app/start, the destination
  // checked as the app installation page, the kind "github".
  Result<json::Value> gateway_app_installation_start();
  // GET /oauth/attempts/{id}, only for the pending authorization ("this provider
  // authorization attempt is no longer pending" otherwise, nothing sent). The answer whole
  // once its attempt carries a textual "status"; any status but "pending" ends the attempt,
  // unless a newer one replaced it meanwhile.
  Result<json::Value> gateway_authorization_status(std::string_view attempt_id);
  // POST /oauth/{provider}/pat with {"token"} and "baseUrl" only when one is given; the
  // answer whole. The token travels only in that body, which lives no longer than the call:
  // no path, error text, error detail or log line carries it, even where the service
  // echoed it. The provider must be a gateway id ("invalid provider id").
  Result<json::Value> gateway_enroll_token(std::string_view provider, std::string_view token,
                                           std::optional<std::string_view> base_url) const;
  // POST /oauth/connections/{id}/test with {}; the answer whole.
  Result<json::Value> gateway_connection_test(std::string_view connection_id) const;
  // DELETE /oauth/connections/{id}; VNT-CLOUD-0404 for a connection the gateway does not
  // know.
  Result<void> gateway_disconnect(std::string_view connection_id) const;

  // The reads of a gateway-held connection, each one GET whose answer is returned whole.
  // Checks in order: the connection id, the repository id, the state, the number, the page
  // size (discovery and activity 1 to 100, a pull-request list 1 to 12), the cursor (none
  // or empty: no "&cursor=").
  Result<json::Value> gateway_repository_lookup(std::string_view connection_id,
                                                std::string_view repository_id) const;
  Result<json::Value> gateway_repository_discovery(std::string_view connection_id,
                                                   std::optional<std::string_view> cursor,
                                                   std::uint32_t page_size) const;
  Result<json::Value> gateway_pull_request_list(std::string_view connection_id,
                                                std::string_view repository_id,
                                                std::string_view state,
                                                std::optional<std::string_view> cursor,
                                                std::uint32_t page_size) const;
  Result<json::Value> gateway_pull_request_activity(std::string_view connection_id,
                                                    std::string_view repository_id,
                                                    std::uint64_t number,
                                                    std::optional<std::string_view> cursor,
                                                    std::uint32_t page_size) const;

  // Under the pending-authorization lock, held until `open` returned: VNT-CLOUD-0401 when no
  // session is stored, "this provider authorization attempt is no longer pending" unless
  // `attempt_id` is the pending one, its destination checked again, then the URL handed to
  // `open`, whose result (none, or the system's message of a failed start) is returned.
  Result<std::optional<std::string>> open_provider_authorization(
      std::string_view attempt_id,
      const std::function<std::optional<std::string>(std::string_view)>& open) const;
  // The pending authorization, a copy.
  std::optional<PendingProviderAuthorization> pending_provider_authorization() const;

  // -- The hosted assistant --------------------------------------------------------------------

  // POST /ai/explain-commit with {"feature","maxTokens","messages"} and "responseSchema"
  // (a copy) only when given, limited to `assistant_limit`, under the locks, due refresh and
  // one re-authorization of `gateway_request`. A 2xx answer's body; another status
  // VNT-CLOUD-0510 "the AI service refused the request with HTTP {status}". A time-out or
  // any other failure is returned as it came, never retried. Every session lock is held for
  // the whole call, up to twice the limit: status and gateway calls of every process wait.
  Result<json::Value> explain_commit(std::string_view feature, const json::Value& messages,
                                     std::uint32_t max_tokens,
                                     const std::optional<json::Value>& response_schema) const;
  // The same body sent once more with `token`; the transport's result as it came. The caller
  // holds the session locks.
  Result<CloudAnswer> explain_commit_retry(const json::Value& body, std::string_view token) const;

  // The injected clock in whole Unix seconds (0 when its text cannot be read).
  std::uint64_t now_seconds() const;

  // The secrets this device holds, for masking what the service says: every secret the
  // credential broker has handled in this process (`broker::held_secrets`) and the stored
  // session's two tokens as last read. No keyring call.
  std::vector<std::string> device_secrets() const;

 private:
  // One authenticated exchange under every session lock: the due refresh, the stored
  // session handed to `send`, and after a refusal with VNT-CLOUD-0401 one forced
  // refresh and one more `send` (its `again` true). See `gateway_request` for the outcomes.
  // `send` gets the session in use (after a refresh, the new one); `check`, when given, runs
  // once on the first session read, before anything is sent, and its refusal is returned.
  using AuthorizedSend = std::function<Result<CloudAnswer>(
      std::string_view origin, const broker::StoredSession& session, bool again)>;
  using SessionCheck = std::function<Result<void>(const broker::StoredSession& session)>;
  Result<CloudAnswer> send_authorized(const AuthorizedSend& send,
                                      const SessionCheck& check = {}) const;
  // The same with every session lock already held by the caller.
  Result<CloudAnswer> send_authorized_held(const AuthorizedSend& send,
                                           const SessionCheck& check = {}) const;
  // `cached_account_id`, with a profile that cannot be read taken as none.
  Result<std::optional<std::string>> cached_account_id_or_none() const;
  // In one transaction: the account rows, the account's audit rows and `clear_account_data`
  // (only with an account), and the intent cleared.
  Result<void> clear_signed_out_account(std::optional<std::string_view> account,
                                        std::string_view intent_id) const;
  // Removes the sign-in after a second VNT-CLOUD-0401; the refusal, or the error of the
  // removal, given back.
  VntError clear_rejected_sign_in(VntError refusal) const;
  // Checks a start's answer and makes its attempt the pending authorization.
  Result<json::Value> accept_authorization_attempt(const json::Value& answer,
                                                   std::string_view provider,
                                                   std::string_view kind);

  // The settings row "installationId", made on first use under its own lock.
  Result<std::string> installation_id() const;
  // Drops this attempt unless another replaced it; the failure given back.
  VntError abandon_start(std::string_view attempt_id, VntError failure);
  // The four-way check of a poll: this attempt with this device code is the pending one.
  bool pending_is(std::string_view attempt_id, std::string_view device_code) const;
  // The cached policy document unless it expired or is no JSON.
  Result<std::optional<json::Value>> cached_policy_document() const;
  // Reads the stored session's text and hands `use` what it parses to (nothing when no
  // session is stored); a text read before is not parsed again.
  template <class Use>
  Result<void> with_stored_session(const Use& use) const;

  store::AppStore store_;
  std::shared_ptr<broker::CredentialBroker> credentials_;
  CloudEndpoint endpoint_;
  std::shared_ptr<CloudTransport> transport_;
  CloudSyncOptions options_;
  std::optional<std::filesystem::path> lock_path_;
  mutable SessionMutex first_lock_{SessionLockRank::first};
  mutable SessionMutex second_lock_{SessionLockRank::second};
  // Single fields, each under its own lock, never two at once.
  mutable SessionMutex pending_lock_{SessionLockRank::field};
  std::optional<PendingSignIn> pending_;  // under pending_lock_
  mutable SessionMutex installation_lock_{SessionLockRank::field};
  mutable SessionMutex authorization_lock_{SessionLockRank::field};
  std::optional<PendingProviderAuthorization> authorization_;  // under authorization_lock_
  // The stored session's text as last read and what it parsed to. Every read still asks the
  // secret store; only the same bytes skip the parse. Dropped once the entry is gone or holds
  // another text that does not parse. A plain mutex: held for a comparison and a copy only,
  // never with another lock taken inside it.
  struct ParsedSession {
    std::string text;
    broker::StoredSession session;
  };
  mutable std::mutex parsed_session_lock_;
  mutable std::optional<ParsedSession> parsed_session_;  // under parsed_session_lock_
  // The cached profile's text as `cloud_account` last read it and the account record it
  // made: the page asks for the account on every view, and the same bytes give the same
  // record. Every call still reads the stored session and the row; a plain mutex, as above.
  struct AccountRecord {
    std::string profile_text;
    json::Value record;
  };
  mutable std::mutex account_record_lock_;
  mutable std::optional<AccountRecord> account_record_;  // under account_record_lock_
};

}  // namespace vnt::cloud
