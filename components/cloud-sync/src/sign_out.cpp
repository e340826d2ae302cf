#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kSignOutLogTarget = "cloud_sync::sign_out";

std::string sign_out_payload(const std::optional<std::string>& account) {
  json::Value payload = json::Value::object();
  payload.set("accountId", account ? json::Value(*account) : json::Value());
  return payload.dump();
}

std::optional<std::string> account_of_payload(std::string_view payload) {
  auto parsed = json::parse(payload);
  if (!parsed) return std::nullopt;
  const json::Value* account = parsed->find("accountId");
  if (!account || !account->is_string() || account->as_string().empty()) return std::nullopt;
  return account->as_string();
}

}  // namespace

Result<void> CloudSync::clear_signed_out_account(std::optional<std::string_view> account,
                                                 std::string_view intent_id) const {
  constexpr std::string_view step = "cannot remove the signed-out account's data";
  std::uint32_t dropped = 0;
  {
    VNT_TRY(auto guard, store::lock_app_db(store_));
    store::Connection& db = guard.connection();
    VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate), step));
    for (std::string_view key : kAccountSettingKeys)
      VNT_TRY_VOID(store::with_step(
          db.execute("DELETE FROM settings WHERE group_id = 'cloud' AND key = ?1", key),
          "cannot clear cloud account setting"));
    if (account) {
      VNT_TRY(dropped, audit::delete_account_rows(db, *account));
      if (options_.clear_account_data) VNT_TRY_VOID(options_.clear_account_data(db, *account));
    }
    VNT_TRY_VOID(broker::CredentialBroker::clear_intent(db, intent_id));
    VNT_TRY_VOID(store::with_step(transaction.commit(), step));
  }
  // Every event that goes unsent is counted; none of their content is logged.
  if (dropped > 0)
    log::warn(kSignOutLogTarget, "queued audit events dropped on sign-out",
              {log::Field("count", dropped)});
  return Ok{};
}

Result<SignOutResult> CloudSync::sign_out() {
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold second = lock_second();

  SignOutResult result;
  auto stored = read_stored_session();
  // Whose cloud data goes: the session's account, else the one the cached profile names.
  std::optional<std::string> account;
  if (stored && *stored) account = (*stored)->user_id;
  if (!account)
    if (auto cached = cached_account_id(); cached && *cached) account = **cached;
  if (stored && !*stored) result.session_stored = false;

  // Recorded before anything is sent or removed: a kill from here on leaves a sign-out that
  // the next start finishes before it reports anything about the account.
  VNT_TRY(const broker::KeyringIntent intent,
          credentials_->record_intent(kSignOutIntent, kSessionEntry, std::nullopt,
                                      sign_out_payload(account)));

  if (!stored) {
    result.remote_error = "the stored sign-in could not be read, so the server session was not revoked: " +
                          stored.error().what_happened;
  } else if (!*stored) {
    // Nothing was stored, so nothing is sent and nothing was revoked.
  } else if (auto origin = cloud_api_base_url(endpoint_); !origin) {
    result.remote_error = "the sign-in service address is not usable, so the server session was not revoked: " +
                          origin.error().what_happened;
  } else {
    const broker::StoredSession& session = **stored;
    // The account's queued events go while the session still holds, every one of them due.
    // Only a key already stored signs: the coordination lock held here is the one its
    // making takes, and without a key no row could pass its re-check anyway.
    if (auto key = credentials_->read(broker::CLOUD_AUDIT_KEY_ENTRY); !key) {
      log::warn(kSignOutLogTarget, "audit queue not flushed before sign-out",
                {log::Field("error", key.error().what_happened)});
    } else if (*key) {
      auto flushed = audit::flush_due(store_, *transport_, *origin, session.session_token, **key,
                                      session.user_id, options_.now_utc(), true);
      if (flushed) {
        log::info(kSignOutLogTarget, "audit queue flushed before sign-out",
                  {log::Field("sent", flushed->sent), log::Field("failed", flushed->failed),
                   log::Field("pending", flushed->pending), log::Field("corrupt", flushed->corrupt)});
      } else {
        log::warn(kSignOutLogTarget, "audit queue not flushed before sign-out",
                  {log::Field("error", flushed.error().what_happened)});
      }
    }
    // Sent once: no refresh before it, none after a refusal.
    auto logout = post_empty_json_object(*transport_, *origin, cloud_api_path("/session/logout"),
                                         session.session_token);
    if (!logout) {
      result.remote_error = logout.error().what_happened;
    } else if (logout->status >= 200 && logout->status <= 299) {
      result.remote_session_revoked = true;
    } else {
      result.remote_error = "the service answered HTTP " + std::to_string(logout->status);
    }
  }

  if (auto deleted = credentials_->delete_entry(kSessionEntry); !deleted) {
    // Still signed in, as the answer says: no later start may sign out behind the user.
    if (auto cleared = credentials_->clear_intent(intent.id); !cleared)
      log::warn(kSignOutLogTarget, "cannot clear an abandoned sign-out",
                {log::Field("error", cleared.error().what_happened)});
    return cloud_sync_error(
        "the stored sign-in could not be removed from this device, so it is still signed in: " +
        deleted.error().what_happened);
  }
  // The account's rows and cloud data; the catalogue, the journal, capsules and every other
  // local table stay. A failure leaves the intent for the next start to finish.
  VNT_TRY_VOID(clear_signed_out_account(account, intent.id));

  {
    SessionHold pending(pending_lock_);
    pending_.reset();
  }
  // A provider authorization started under this account is never opened for the next one.
  {
    SessionHold pending(authorization_lock_);
    authorization_.reset();
  }
  return result;
}

Result<void> CloudSync::finish_unfinished_changes() const {
  VNT_TRY(auto found, credentials_->intents(kCloudIntentPrefix));
  if (found.empty()) return Ok{};
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold second = lock_second();
  // Read again under the lock: another process may have finished them meanwhile.
  VNT_TRY(found, credentials_->intents(kCloudIntentPrefix));
  for (const broker::KeyringIntent& intent : found) {
    if (intent.kind == kSignOutIntent) {
      // The user asked to sign out: whatever the kill left, the sign-out is completed.
      VNT_TRY_VOID(credentials_->delete_entry(intent.entry));
      auto account = account_of_payload(intent.payload);
      VNT_TRY_VOID(clear_signed_out_account(
          account ? std::optional<std::string_view>(*account) : std::nullopt, intent.id));
      log::info(kLogTarget, "finished a sign-out a stop interrupted");
      continue;
    }
    auto rows = intent.kind == kSignInIntent ? account_rows_from_payload(intent.payload)
                                             : std::nullopt;
    VNT_TRY(bool applied, credentials_->intent_applied(intent));
    if (applied && rows) {
      // The keyring holds the new session: its rows follow, so the two agree again.
      VNT_TRY_VOID(write_account_rows(store_, *rows, intent.id));
      log::info(kLogTarget, "finished a sign-in a stop interrupted");
    } else if (applied) {
      // A change this program cannot finish: the session it left goes with its rows.
      VNT_TRY_VOID(credentials_->delete_entry(intent.entry));
      VNT_TRY_VOID(clear_signed_out_account(std::nullopt, intent.id));
    } else {
      // The keyring never changed (or was put back): the rows already agree with it.
      VNT_TRY_VOID(credentials_->clear_intent(intent.id));
    }
  }
  return Ok{};
}

}  // namespace vnt::cloud
