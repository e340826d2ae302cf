// The credential broker: the program's secrets (provider tokens, the cloud session, the audit
// key) in the desktop's secret store, one item per entry name, each with a metadata row in
// credential_entries of app.db so that entries can be listed without reading a secret; and
// the two small records kept outside app.db and read back strictly: the stored cloud session
// and the manifest of a shipped Git runtime.
//
// What it promises:
//   - a store or a delete completes in both places, or leaves the secret store as it was
//     (the previous secret is written back and read back to prove it); a delete is believed
//     only once a read shows the entry gone;
//   - no two broker operations on one entry interleave anywhere in the process: every broker
//     shares the process-wide locks of each entry name (see `credential_lock_for`), and
//     operations on different entries never wait for each other;
//   - a secret store that does not answer within its limit (an unlock prompt that never
//     comes) is VNT-OPERATION-0001 "The system keyring did not answer in time.", not a wait;
//   - a locked or unreachable secret store is a failure, never "no secret".
//
// Secrets never reach a log line, an error text or app.db. All operations block the calling
// thread; any thread may call them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/base/expected.h"
#include "vantorel/credentials/credential_access.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::broker {

// ---------------------------------------------------------------------------------------
// Entries and their metadata

inline constexpr std::string_view CLOUD_SESSION_ENTRY = "cloud/session";
inline constexpr std::string_view CLOUD_AUDIT_KEY_ENTRY = "cloud/audit-key";

enum class CredentialState { Available, Expired, Missing };
// "available", "expired", "missing".
std::string_view credential_state_text(CredentialState state);

// The target column of an entry: "Provider connection ({id})" for
// "vantorel/provider/connection/{id}", "{kind} ({login})" for the four-piece legacy names, and
// the name itself otherwise.
std::string describe_credential_entry(std::string_view name);
// The label column: "Provider token (" + the description + ")".
std::string credential_entry_label(std::string_view name);

// The two locks of each entry name in the process: a keyring call that waits (up to its
// limit) holds back only the operations of its own entry, never the audit key's, the
// session's or another connection's. Order: a credential lock, then one secret-store lock or
// the app.db lock at a time; the secret-store lock and the app.db lock are never held
// together.
std::mutex& credential_lock_for(std::string_view name);
std::mutex& secret_store_lock_for(std::string_view name);

// The secrets this process has read or stored through any broker, newest last (at most
// HELD_SECRETS_KEPT; one deleted since stays). A peer can only echo back what it was sent or
// gave, and everything sent or given passes here, so masking these in a peer's texts masks
// every secret of ours it can hold. No keyring call.
inline constexpr std::size_t HELD_SECRETS_KEPT = 64;
std::vector<std::string> held_secrets();

// A change that writes both the keyring and app.db, as recorded in app.db before the keyring
// is touched (table credential_intents, made on first use). The owner of the change clears it
// in the transaction that completes the app.db side; an intent still there at the next start
// is one a kill caught in between, which the owner finishes or undoes before anything reads
// what it changes.
struct KeyringIntent {
  std::string id;      // "ki-" and a UUID
  std::string kind;    // the owner's name for the change, such as "cloud-sign-in"
  std::string entry;   // the entry the change writes or removes
  bool removes = false;
  // The owner's description of the app.db side, enough to finish it; never a secret.
  std::string payload;
  // A salted digest of the secret the entry is to hold (none for a removal): whether the
  // keyring write happened can be told without the secret being in app.db.
  std::optional<std::string> secret_check;
};

// ---------------------------------------------------------------------------------------
// The secret store under the broker

// An OS secret store, on raw bytes; "none" only when the store says it has no such entry.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Stores the bytes under the name, replacing any earlier ones.
  virtual Result<void> write(std::string_view name, std::string_view secret) = 0;
  // The bytes as stored, whatever they are.
  virtual Result<std::optional<std::string>> read_raw(std::string_view name) = 0;
  // Succeeds once the entry is gone, also when it never existed.
  virtual Result<void> delete_entry(std::string_view name) = 0;

  // The secret as text: bytes that are not UTF-8 are refused with the read refusal.
  Result<std::optional<std::string>> read(std::string_view name);
};

// The store over a raw `CredentialAccess`. Each operation holds the secret-store lock of its
// name for its own calls only (a delete across the delete and its read-back). Refusals are
// VNT-OPERATION-0001 "credential-store" with "the OS credential store refused the
// {write|read|delete} (it may be locked, unavailable, or access may have been denied)"; a
// delete reported done while the entry is still there is "the OS credential store reported
// success but the credential is still present".
class OsCredentialStore final : public CredentialStore {
 public:
  explicit OsCredentialStore(std::shared_ptr<credentials::CredentialAccess> access);

  Result<void> write(std::string_view name, std::string_view secret) override;
  Result<std::optional<std::string>> read_raw(std::string_view name) override;
  Result<void> delete_entry(std::string_view name) override;

 private:
  std::shared_ptr<credentials::CredentialAccess> access_;
};

// ---------------------------------------------------------------------------------------
// The broker

class CredentialBroker {
 public:
  // Over the desktop's Secret Service; connects to nothing until it is used.
  explicit CredentialBroker(store::AppStore store);
  CredentialBroker(store::AppStore store, std::unique_ptr<CredentialStore> os_store);

  // Under the entry's credential lock: reads the previous bytes, writes the secret, then
  // upserts its row (state "available"; a new row gets last_tested_at now, an existing one
  // keeps it and its kind). A failed row write puts the previous bytes back (or removes the
  // entry when there were none) and returns VNT-STORE-0001 "cannot write credential entry:
  // …"; when that restore fails too, VNT-OPERATION-0001 "credential rollback" naming what
  // the restore found.
  Result<void> store(std::string_view name, std::string_view secret) const;
  // Under the credential lock: the secret, or none when the store has no entry (its row, if
  // any, is then marked "missing", a failure of that only logged). Bytes that are not UTF-8
  // are the read refusal.
  Result<std::optional<std::string>> read(std::string_view name) const;
  // Under the credential lock: removes the secret (verified by the store and again here) and
  // then its row; a failed row delete puts the previous bytes back and returns
  // VNT-STORE-0001 "cannot delete credential entry: …" (or VNT-OPERATION-0001 "credential
  // deletion rollback" when the restore fails too). Works on entries whose bytes are not
  // UTF-8, so a damaged entry can always be removed.
  Result<void> delete_entry(std::string_view name) const;
  // Sets the row's state and last_tested_at to now; a name without a row changes nothing.
  // Takes only the app.db lock, so it may run with or without a credential lock held.
  Result<void> update_state(std::string_view name, CredentialState state) const;

  // The bodies of `store` and `delete_entry` for a caller that already holds the entry's
  // credential lock (taking it again would deadlock).
  Result<void> store_unlocked(std::string_view name, std::string_view secret) const;
  Result<void> delete_unlocked(std::string_view name) const;

  // -- Changes across the keyring and app.db ----------------------------------------------

  // Records the intent to put `secret` under `entry` (none: to remove the entry), one
  // statement whose commit is written but not synced (it outlives a kill; the synced commit
  // that finishes the change takes it to the disk). VNT-STORE-0001 "cannot record the
  // credential change: {}".
  Result<KeyringIntent> record_intent(std::string_view kind, std::string_view entry,
                                      std::optional<std::string_view> secret,
                                      std::string_view payload) const;
  // The same on the caller's locked connection, inside its transaction (and with its sync).
  static Result<KeyringIntent> record_intent_on(store::Connection& db, std::string_view kind,
                                                std::string_view entry,
                                                std::optional<std::string_view> secret,
                                                std::string_view payload);
  // Clears the intent on the caller's locked connection, inside the transaction that
  // finishes the change; a missing intent or table is no error.
  static Result<void> clear_intent(store::Connection& db, std::string_view id);
  // The same as a statement of its own.
  Result<void> clear_intent(std::string_view id) const;
  // The unfinished intents whose kind begins with `kind_prefix`, oldest first; none without
  // the table.
  Result<std::vector<KeyringIntent>> intents(std::string_view kind_prefix) const;
  // Whether the keyring holds what the intent meant to leave there: the secret it names, or
  // no entry for a removal. A keyring read that fails is returned.
  Result<bool> intent_applied(const KeyringIntent& intent) const;

  // -- Provider connections --------------------------------------------------------------

  // "vantorel/provider/connection/{id}"; an id must be 1 to 128 ASCII letters, digits, '.',
  // '_' or '-' (else VNT-OPERATION-0002 saying so).
  static Result<std::string> provider_connection_entry(std::string_view connection_id);
  // "vantorel/provider/{kind}/{login}", where older installations kept a token.
  static std::string legacy_provider_entry(ProviderKind kind, std::string_view login);

  Result<void> store_provider_connection(std::string_view connection_id,
                                         std::string_view token) const;
  Result<void> delete_provider_connection(std::string_view connection_id) const;
  // The connection's token, or none. Without a connection entry, a token left under the
  // legacy name of the account's kind and login is moved to the connection entry, all under
  // one credential lock, once app.db shows exactly one account with this id, kind and login
  // (else VNT-OPERATION-0002) and exactly one with this kind and login (else
  // VNT-OPERATION-0001 "provider credential migration"). A failed removal of the legacy
  // entry leaves the token under both names and is returned.
  Result<std::optional<std::string>> read_provider_connection(std::string_view connection_id,
                                                              ProviderKind kind,
                                                              std::string_view login) const;

 private:
  Result<void> restore_previous(std::string_view name,
                                const std::optional<std::string>& previous) const;
  // After the row of a store or delete failed: the previous secret back, and `primary`; or,
  // when that restore fails, VNT-OPERATION-0001 `operation` with "{what_failed}, and the OS
  // credential store could not be returned to its prior state: {what the restore found}".
  Result<void> roll_back(std::string_view name, const std::optional<std::string>& previous,
                         VntError primary, std::string_view operation,
                         std::string_view what_failed) const;
  Result<void> delete_verified(std::string_view name) const;
  Result<std::optional<std::string>> read_legacy(std::string_view name) const;
  // Marks the row "missing" after a read that found nothing; a failure is only logged.
  void mark_missing(std::string_view name) const;

  store::AppStore store_;
  std::unique_ptr<CredentialStore> os_store_;
};

// ---------------------------------------------------------------------------------------
// Records kept outside app.db. Both are read by the one record reader of platform/json
// (object or array form, strict), refusals ending in " at line L column C".

// The signed-in cloud session, the secret of "cloud/session".
struct StoredSession {
  std::string session_token;
  std::string refresh_token;
  std::string user_id;
  std::optional<std::string> device_id;
  std::optional<std::string> refresh_expires_at;  // as the cloud service sent it

  friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

// Compact JSON with all five keys in order; an absent optional is written as null.
std::string write_stored_session(const StoredSession& session);
// The record, or the reader's refusal. The array form needs at least four values.
Expected<StoredSession, std::string> parse_stored_session(std::string_view text);

// The description of a Git runtime shipped with the program.
struct SidecarManifest {
  std::string git_version;
  std::string min_supported;
  std::string max_tested;
  std::vector<std::string> architectures;
  std::string sha256;  // empty: no executable has been placed into this build

  friend bool operator==(const SidecarManifest&, const SidecarManifest&) = default;
};

// The record, or the reader's refusal; other keys are skipped. The array form needs the
// first three values.
Expected<SidecarManifest, std::string> parse_sidecar_manifest(std::string_view text);
// The manifest compiled into this build (an indented JSON document).
std::string_view compiled_in_sidecar_manifest_text();

}  // namespace vnt::broker
