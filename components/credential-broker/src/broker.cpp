#include <mutex>
#include <string>

#include "held_secrets.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/secret_service.h"
#include "vantorel/log/log.h"

namespace vnt::broker {
namespace {

constexpr std::string_view kUpsertEntry =
    "INSERT INTO credential_entries (id, kind, label, target, state, last_tested_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
    "ON CONFLICT (id) DO UPDATE SET label = ?3, target = ?4, state = ?5";
constexpr std::string_view kDeleteEntry = "DELETE FROM credential_entries WHERE id = ?1";
constexpr std::string_view kUpdateState =
    "UPDATE credential_entries SET state = ?2, last_tested_at = ?3 WHERE id = ?1";

// One statement under the app.db lock; the guard is gone when this returns, so a rollback
// that follows never runs with app.db locked.
template <class... Args>
Result<void> run_statement(const store::AppStore& app_store, std::string_view sql,
                           std::string_view step, const Args&... args) {
  VNT_TRY(store::AppDbGuard guard, store::lock_app_db(app_store));
  VNT_TRY_VOID(store::with_step(guard.connection().execute(sql, args...), step));
  return Ok{};
}

}  // namespace

CredentialBroker::CredentialBroker(store::AppStore store)
    : CredentialBroker(std::move(store),
                       std::make_unique<OsCredentialStore>(credentials::secret_service_access())) {}

CredentialBroker::CredentialBroker(store::AppStore store, std::unique_ptr<CredentialStore> os_store)
    : store_(std::move(store)), os_store_(std::move(os_store)) {}

Result<void> CredentialBroker::store(std::string_view name, std::string_view secret) const {
  std::lock_guard lock(credential_lock_for(name));
  return store_unlocked(name, secret);
}

Result<void> CredentialBroker::store_unlocked(std::string_view name,
                                              std::string_view secret) const {
  // Raw bytes: an entry damaged by another program can still be overwritten and restored.
  VNT_TRY(std::optional<std::string> previous, os_store_->read_raw(name));
  remember_secret(secret);
  VNT_TRY_VOID(os_store_->write(name, secret));
  const std::string target = describe_credential_entry(name);
  const std::string label = credential_entry_label(name);
  auto recorded = run_statement(store_, kUpsertEntry, "cannot write credential entry", name,
                                "https-token", label, target,
                                credential_state_text(CredentialState::Available), now_utc_text());
  if (recorded) return Ok{};
  return roll_back(name, previous, std::move(recorded).error(), "credential rollback",
                   "credential metadata could not be recorded");
}

Result<void> CredentialBroker::delete_entry(std::string_view name) const {
  std::lock_guard lock(credential_lock_for(name));
  return delete_unlocked(name);
}

Result<void> CredentialBroker::delete_unlocked(std::string_view name) const {
  VNT_TRY(std::optional<std::string> previous, os_store_->read_raw(name));
  VNT_TRY_VOID(delete_verified(name));
  auto removed = run_statement(store_, kDeleteEntry, "cannot delete credential entry", name);
  if (removed) return Ok{};
  return roll_back(name, previous, std::move(removed).error(), "credential deletion rollback",
                   "credential metadata could not be removed");
}

Result<std::optional<std::string>> CredentialBroker::read(std::string_view name) const {
  std::lock_guard lock(credential_lock_for(name));
  VNT_TRY(std::optional<std::string> secret, os_store_->read(name));
  if (secret) remember_secret(*secret);
  else mark_missing(name);
  return secret;
}

Result<void> CredentialBroker::update_state(std::string_view name, CredentialState state) const {
  return run_statement(store_, kUpdateState, "cannot update credential entry", name,
                       credential_state_text(state), now_utc_text());
}

void CredentialBroker::mark_missing(std::string_view name) const {
  if (auto marked = update_state(name, CredentialState::Missing); !marked) {
    log::warn("credential_broker", "cannot mark a credential entry missing",
              {log::Field("entry", name), log::Field("error", marked.error().what_happened)});
  }
}

Result<void> CredentialBroker::delete_verified(std::string_view name) const {
  VNT_TRY_VOID(os_store_->delete_entry(name));
  VNT_TRY(std::optional<std::string> left, os_store_->read_raw(name));
  if (!left) return Ok{};
  return git_operation_error("credential deletion",
                             "the credential store reported success but the credential is "
                             "still present");
}

Result<void> CredentialBroker::roll_back(std::string_view name,
                                         const std::optional<std::string>& previous,
                                         VntError primary, std::string_view operation,
                                         std::string_view what_failed) const {
  auto restored = restore_previous(name, previous);
  if (restored) return primary;
  return git_operation_error(operation, std::string(what_failed) +
                                            ", and the OS credential store could not be returned "
                                            "to its prior state: " +
                                            restored.error().what_happened);
}

Result<void> CredentialBroker::restore_previous(std::string_view name,
                                                const std::optional<std::string>& previous) const {
  if (!previous) return delete_verified(name);
  if (os_store_->write(name, *previous)) {
    auto back = os_store_->read_raw(name);
    if (back && *back == previous) return Ok{};
  }
  // Neither the old secret nor one we cannot vouch for stays behind.
  VNT_TRY_VOID(delete_verified(name));
  return git_operation_error("credential rollback",
                             "the previous credential could not be restored; the newly written "
                             "credential was removed instead");
}

}  // namespace vnt::broker
