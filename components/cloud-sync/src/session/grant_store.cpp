/*
 * Checks a sign-in answer and saves it in two places that share no transaction: the session in the
 * credential store, the account rows in app.db. persist_sign_in_grant first records an intent
 * carrying the rows, then writes the credential, then writes the rows and clears the intent
 * together. When a later step fails it tries to bring back the earlier session and rows, and
 * failing that to remove both. The payload functions turn the rows into the intent's text and
 * back.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {
namespace {


// The cached profile: compact, its keys in byte order.
std::string profile_text(const std::string& display_name, const std::string& email,
                         const std::string& user_id) {
  json::Value profile = json::Value::object();
  profile.set("displayName", display_name);
  profile.set("email", email);
  profile.set("userId", user_id);
  return profile.dump();
}

}  // namespace

// Builds a grant only if every required text is present and the times are in order: now, then
// session expiry, then refresh expiry. Nothing is stored here.
Result<SignInGrant> read_sign_in_grant(const json::Value& document, std::string_view context,
                                       std::uint64_t now_seconds) {
  const std::string in(context);
  VNT_TRY(std::string user_id, read_required_text(document, {"user", "id"}, context, "user id"));
  VNT_TRY(std::string email, read_required_text(document, {"user", "email"}, context, "email address"));
  std::string display_name;
  const json::Value* user = document.find("user");
  // The display name alone is optional: missing or null becomes an empty text, while any other
  // non-text value refuses the whole grant.
  if (const json::Value* name = user ? user->find("displayName") : nullptr; name && !name->is_null()) {
    if (!name->is_string()) return cloud_sync_error("the " + in + " carried an invalid display name");
    display_name = name->as_string();
  }
  VNT_TRY(std::string session_token, read_required_text(document, {"sessionToken"}, context, "session token"));
  VNT_TRY(std::string refresh_token, read_required_text(document, {"refreshToken"}, context, "refresh token"));
  VNT_TRY(std::string expires_at, read_required_text(document, {"expiresAt"}, context, "session expiry"));
  VNT_TRY(std::string refresh_expires_at,
          read_required_text(document, {"refreshExpiresAt"}, context, "refresh-token expiry"));
  VNT_TRY(std::string device_id, read_required_text(document, {"deviceId"}, context, "device id"));
  const auto expiry = parse_utc_timestamp(expires_at);
  // Equal times are refused at both checks. With now at 1000, a session expiry of 1000 fails and
  // 1001 passes; a refresh expiry of 1001 then fails and 1002 passes.
  if (!expiry || *expiry <= now_seconds)
    return cloud_sync_error("the " + in + " carried an expired session");
  const auto refresh_expiry = parse_utc_timestamp(refresh_expires_at);
  if (!refresh_expiry || *refresh_expiry <= *expiry)
    return cloud_sync_error("the " + in + " carried an invalid refresh-token expiry");

  SignInGrant grant;
  grant.profile = profile_text(display_name, email, user_id);
  // The device id and refresh expiry are copied because they are moved into the grant's own fields
  // below. The user id can be moved, as profile_text has already used it.
  grant.session = broker::StoredSession{std::move(session_token), std::move(refresh_token),
                                        std::move(user_id), device_id, refresh_expires_at};
  grant.session_expires_at = std::move(expires_at);
  grant.refresh_expires_at = std::move(refresh_expires_at);
  grant.device_id = std::move(device_id);
  return grant;
}

std::string account_rows_payload(const AccountRows& rows) {
  json::Value values = json::Value::object();
  for (const auto& [key, value] : rows) values.set(key, value);
  json::Value payload = json::Value::object();
  payload.set("rows", std::move(values));
  return payload.dump();
}

// All or nothing: text that is not JSON, or a key of kAccountSettingKeys that is missing or no
// text, gives none rather than part of the rows. Keys outside that list are ignored.
std::optional<AccountRows> account_rows_from_payload(std::string_view payload) {
  auto parsed = json::parse(payload);
  if (!parsed) return std::nullopt;
  const json::Value* values = parsed->find("rows");
  if (!values) return std::nullopt;
  AccountRows rows;
  for (std::string_view key : kAccountSettingKeys) {
    const json::Value* value = values->find(key);
    if (!value || !value->is_string()) return std::nullopt;
    rows.emplace_back(std::string(key), value->as_string());
  }
  return rows;
}

// The four account rows of a grant, with the intent that announced them cleared, in one
// transaction.
Result<void> write_account_rows(const store::AppStore& store, const AccountRows& rows,
                                std::string_view intent_id) {
  // Declared before the transaction, so the lock is released only after the transaction object is
  // gone.
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto transaction, store::with_step(guard->begin(store::TransactionKind::immediate),
                                             "cannot start the cloud account settings batch"));
  // An existing row gets a new value but keeps its source; only a newly inserted row is marked
  // 'global'.
  for (const auto& [key, value] : rows)
    VNT_TRY_VOID(store::with_step(
        guard->execute("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud', ?1, ?2, "
                       "'global')\n"
                       "                 ON CONFLICT (group_id, key) DO UPDATE SET value = ?2",
                       key, value),
        "cannot write cloud account setting"));
  // Runs on the same connection inside the open transaction, so the rows and the clearing take
  // effect together. Cleared separately, a stop in between could leave rows unwritten with no
  // intent to finish them.
  VNT_TRY_VOID(broker::CredentialBroker::clear_intent(guard.connection(), intent_id));
  return store::with_step(transaction.commit(), "cannot commit the cloud account settings batch");
}

namespace {

// The account rows as the snapshot found them, in one transaction.
Result<void> restore_account_rows(const store::AppStore& store,
                                  const std::vector<CloudSettingSnapshot>& snapshot) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto transaction, store::with_step(guard->begin(store::TransactionKind::immediate),
                                             "cannot start cloud account settings recovery"));
  constexpr std::string_view step = "cannot restore cloud account setting";
  for (const CloudSettingSnapshot& row : snapshot) {
    // A key that had no row is deleted, not blanked, so that it reads as absent again.
    if (!row.had_row) {
      VNT_TRY_VOID(store::with_step(
          guard->execute("DELETE FROM settings WHERE group_id = 'cloud' AND key = ?1", row.key), step));
      continue;
    }
    // The source is put back along with the value, as the snapshot holds both.
    VNT_TRY_VOID(store::with_step(
        guard->execute("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud', ?1, ?2, "
                       "?3)\n"
                       "                         ON CONFLICT (group_id, key) DO UPDATE SET value = "
                       "?2, source = ?3",
                       row.key, row.value, row.source),
        step));
  }
  return store::with_step(transaction.commit(), "cannot commit cloud account settings recovery");
}

}  // namespace

// Succeeds only when the credential and the rows are both written. An error does not by itself
// mean the earlier session is still there: some failure paths end with the device signed out.
Result<void> CloudSync::persist_sign_in_grant(SignInGrant grant) const {
  // Read before anything changes, as the rollback needs it; a failed read ends the call with
  // nothing touched. None means there was no earlier session.
  VNT_TRY(const std::optional<std::string> previous, credentials_->read(kSessionEntry));
  // The record writer cannot fail: every member is a text or none.
  const std::string secret = broker::write_stored_session(grant.session);
  // The snapshot and account_rows_from_payload both go by kAccountSettingKeys, so a row added here
  // needs its key there to be rolled back and recovered.
  const AccountRows rows = {{"profile", grant.profile},
                            {"sessionExpiresAt", grant.session_expires_at},
                            {"refreshExpiresAt", grant.refresh_expires_at},
                            {"deviceId", grant.device_id}};

  // The rows as they were, and the rows the keyring's new session needs recorded in app.db
  // before the keyring changes: a kill after the keyring write leaves them for the next
  // start to finish with. One transaction, its commit left for the batch's to sync.
  std::vector<CloudSettingSnapshot> snapshot;
  broker::KeyringIntent intent;
  {
    // The inner scope gives up the database lock before the credential is written and before
    // write_account_rows takes it again.
    VNT_TRY(auto guard, store::lock_app_db(store_));
    store::Connection& db = guard.connection();
    VNT_TRY_VOID(store::without_commit_sync(db, "cannot record the sign-in", [&]() -> Result<void> {
      VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate),
                                                 "cannot record the sign-in"));
      // Taken in the same transaction as the intent, so no other writer can change the rows
      // between the two.
      VNT_TRY(snapshot, cloud_setting_snapshot(db, kAccountSettingKeys));
      VNT_TRY(intent, broker::CredentialBroker::record_intent_on(db, kSignInIntent, kSessionEntry,
                                                                 secret, account_rows_payload(rows)));
      return store::with_step(transaction.commit(), "cannot record the sign-in");
    }));
  }
  // Once the keyring is as before (or the sign-in gone), the intent has nothing to finish.
  auto forget_intent = [&] {
    // A failure here is only logged, since it does not change how the sign-in itself ended.
    if (auto cleared = credentials_->clear_intent(intent.id); !cleared)
      log::warn(kLogTarget, "cannot clear a finished sign-in change",
                {log::Field("error", cleared.error().what_happened)});
  };
  auto written = credentials_->store(kSessionEntry, secret);
  if (!written) {
    forget_intent();
    VntError write_error = std::move(written).error();
    // A write that reported failure may still have changed the entry, so it is read back. None
    // before and none now also counts as unchanged.
    auto now = credentials_->read(kSessionEntry);
    if (now && *now == previous) return write_error;  // nothing changed
    auto deleted = credentials_->delete_entry(kSessionEntry);
    // Attempted before either result is looked at, so a failed delete does not keep the account
    // rows from being cleared.
    auto cleared = clear_cloud_account_settings();
    if (!deleted)
      return cloud_sync_error(
          "the sign-in credential write failed and the uncertain credential could not be "
          "removed: " +
          deleted.error().what_happened);
    if (!cleared)
      return cloud_sync_error(
          "the sign-in credential write failed; its credential was removed, but stale account "
          "settings could not be cleared: " +
          cleared.error().what_happened);
    return write_error;  // the device is signed out now
  }

  auto batch = write_account_rows(store_, rows, intent.id);
  // The batch has cleared the intent itself, so this path has no need of forget_intent.
  if (batch) return Ok{};
  VntError batch_error = std::move(batch).error();
  // However the rollback below ends, the keyring stops holding the new session.
  struct Forget {
    // Refers to the lambda above, which outlives it because locals are destroyed in reverse order.
    // The destructor runs on every return below, after the rollback steps.
    const decltype(forget_intent)& forget;
    ~Forget() { forget(); }
  } forget_at_end{forget_intent};

  // The credential back as it was, or else gone.
  bool restored = false;
  if (previous) {
    if (credentials_->store(kSessionEntry, *previous)) {
      // A reported success is not enough: the entry counts as restored only if it reads back as
      // the same text.
      auto back = credentials_->read(kSessionEntry);
      restored = back && *back == previous;
    }
  }
  // Also taken when there was no earlier session: the new credential is deleted and the device
  // ends signed out.
  if (!restored) {
    auto deleted = credentials_->delete_entry(kSessionEntry);
    if (!deleted) {
      (void)clear_cloud_account_settings();
      return cloud_sync_error(
          "the sign-in was not saved, and the stored credential could neither be restored nor "
          "safely removed: " +
          deleted.error().what_happened);
    }
  }
  // The rows follow the credential: the earlier rows go back with a restored session, and without
  // one they are cleared.
  auto settled = restored ? restore_account_rows(store_, snapshot) : clear_cloud_account_settings();
  // The rollback is complete, so the caller gets the error that caused it.
  if (settled) return batch_error;
  // The rows could not be settled, so even a credential just restored is removed rather than kept
  // beside rows in an unknown state.
  auto deleted = credentials_->delete_entry(kSessionEntry);
  (void)clear_cloud_account_settings();
  if (deleted)
    return cloud_sync_error(
        "the sign-in was not saved; local account settings could not be returned to their prior "
        "state, so the stored credential was removed: " +
        settled.error().what_happened);
  return cloud_sync_error(
      "the sign-in was not saved; neither its account settings nor its stored credential could "
      "be recovered: " +
      deleted.error().what_happened);
}

}  // namespace vnt::cloud
