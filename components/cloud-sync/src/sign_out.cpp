#include <set>
#include <vector>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kSignOutLogTarget = "cloud_sync::sign_out";
constexpr std::string_view kProviderEntryPrefix = "vantorel/provider/";

// The first column of every row of `sql`.
Result<std::vector<std::string>> texts(store::Connection& db, std::string_view sql,
                                       std::string_view step) {
  VNT_TRY(auto statement, store::with_step(db.prepare(sql), step));
  std::vector<std::string> out;
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), step));
    if (!has_row) return out;
    VNT_TRY(std::string text, store::with_step(statement.column_text(0), step));
    out.push_back(std::move(text));
  }
}

}  // namespace

Result<SignOutResult> CloudSync::sign_out() {
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold second = lock_second();
  {
    // An executor would lose its journal row mid-step: nothing is sent or removed under it.
    VNT_TRY(auto guard, store::lock_app_db(store_));
    VNT_TRY_VOID(store::refuse_operation_in_flight(guard.connection()));
  }

  SignOutResult result;
  auto stored = read_stored_session();
  if (!stored) {
    result.remote_error = "the stored sign-in could not be read, so the server session was not revoked: " +
                          stored.error().what_happened;
  } else if (!*stored) {
    result.remote_session_revoked = true;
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

  if (auto deleted = credentials_->delete_entry(kSessionEntry); !deleted)
    return cloud_sync_error(
        "the stored sign-in could not be removed from this device, so it is still signed in: " +
        deleted.error().what_happened);
  VNT_TRY_VOID(clear_cloud_account_settings());

  // The provider connections' secrets go before the rows that name them, so none is left
  // behind without a row; a failure keeps the tables for the next sign-out to finish.
  std::vector<std::string> connections;
  std::vector<std::string> entries;
  {
    VNT_TRY(auto guard, store::lock_app_db(store_));
    VNT_TRY(connections, texts(guard.connection(), "SELECT id FROM provider_accounts ORDER BY id",
                               "cannot read provider connections"));
    VNT_TRY(entries, texts(guard.connection(),
                           "SELECT id FROM credential_entries WHERE substr(id, 1, 18) = "
                           "'vantorel/provider/' ORDER BY id",
                           "cannot read credential entries"));
  }
  std::set<std::string> removed;
  for (const std::string& id : connections) {
    // An id no connection entry can have names no secret.
    auto entry = broker::CredentialBroker::provider_connection_entry(id);
    if (!entry) continue;
    VNT_TRY_VOID(credentials_->delete_provider_connection(id));
    removed.insert(*std::move(entry));
  }
  for (const std::string& name : entries) {
    if (!name.starts_with(kProviderEntryPrefix) || removed.contains(name)) continue;
    VNT_TRY_VOID(credentials_->delete_entry(name));
  }

  // The rows this pass did not send, those beyond its hundred and those of other accounts:
  // counted now, as nothing can queue more (the account rows are gone, and the sink queues
  // only under a signed-in account).
  VNT_TRY(std::uint32_t dropped, audit::count_queued(store_));
  // The clean-up checks for a running operation again, in its own transaction.
  VNT_TRY_VOID(clear_local_workspace());
  // Every event that goes unsent is counted; none of their content is logged.
  if (dropped > 0)
    log::warn(kSignOutLogTarget, "queued audit events dropped on sign-out", {log::Field("count", dropped)});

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

}  // namespace vnt::cloud
