/*
 * Reads the stored cloud session and renews it through the service before it expires. Reads go
 * through with_stored_session, which fetches the credential text afresh and reuses the last parse
 * while that text is unchanged. A refresh posts the stored refresh token, checks that the grant is
 * for the same user and device, and only then persists it. A failed request leaves the stored
 * session alone, while an answer that is refused removes the credential and the account settings.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"

namespace vnt::cloud {

// Only a changed refresh token for the same user and device counts; a different account signing in
// meanwhile does not.
bool session_refreshed_elsewhere(const broker::StoredSession& before,
                                 const broker::StoredSession& after) {
  return before.user_id == after.user_id && before.device_id == after.device_id &&
         before.refresh_token != after.refresh_token;
}

template <class Use>
Result<void> CloudSync::with_stored_session(const Use& use) const {
  VNT_TRY(auto secret, credentials_->read(kSessionEntry));
  std::lock_guard lock(parsed_session_lock_);
  if (!secret) {
    parsed_session_.reset();
    use(nullptr);
    return Ok{};
  }
  // The whole text is the cache key, so a session written by another process is noticed on the
  // next read. The pointer given to use is good only during the call, because a later call may
  // replace or reset the cached session.
  if (!parsed_session_ || parsed_session_->text != *secret) {
    // The reader's reason names positions and kinds, never the text it read.
    auto session = broker::parse_stored_session(*secret);
    if (!session) {
      parsed_session_.reset();
      return cloud_sync_error("corrupt stored session: " + session.error());
    }
    parsed_session_.emplace(ParsedSession{std::move(*secret), std::move(session).value()});
  }
  use(&parsed_session_->session);
  return Ok{};
}

Result<std::optional<broker::StoredSession>> CloudSync::read_stored_session() const {
  Result<std::optional<broker::StoredSession>> out{std::optional<broker::StoredSession>()};
  VNT_TRY_VOID(with_stored_session([&](const broker::StoredSession* session) {
    if (session) out->emplace(*session);
  }));
  return out;
}

Result<bool> CloudSync::session_stored() const {
  bool stored = false;
  VNT_TRY_VOID(with_stored_session([&](const broker::StoredSession* session) { stored = session; }));
  return stored;
}

Result<bool> CloudSync::refresh_due() const {
  VNT_TRY(auto expires_at, read_setting("cloud", "sessionExpiresAt"));
  // A missing or unreadable expiry counts as due, so the session is refreshed rather than assumed
  // to be good.
  if (!expires_at) return true;
  const auto expiry = parse_utc_timestamp(*expires_at);
  if (!expiry) return true;
  const auto now = static_cast<std::int64_t>(now_seconds());
  // Due with 300 seconds or less to go: expiry 1000 is due at 700 but not at 699. Signed
  // arithmetic makes a past expiry negative, and so due.
  return static_cast<std::int64_t>(*expiry) - now < 301;
}

Result<void> CloudSync::refresh_session(bool force) const {
  if (!force) {
    VNT_TRY(bool due, refresh_due());
    if (!due) return Ok{};
  }
  VNT_TRY(auto stored, read_stored_session());
  if (!stored) return cloud_sign_in_required_error();
  VNT_TRY(std::string origin, cloud_api_base_url(endpoint_));
  json::Value body = json::Value::object();
  body.set("refreshToken", stored->refresh_token);
  auto answer = transport_->post_json(origin, cloud_api_path("/session/refresh"), body, std::nullopt);
  if (!answer) {
    if (answer.error().code != "VNT-CLOUD-REFRESH-RACE") return std::move(answer).error();
    // Losing the race is a success if the store now holds the other refresh's token; otherwise the
    // race error goes to the caller.
    VNT_TRY(auto now_stored, read_stored_session());
    if (now_stored && session_refreshed_elsewhere(*stored, *now_stored)) return Ok{};
    return std::move(answer).error();
  }
  auto grant = read_sign_in_grant(answer->body, "session refresh", now_seconds());
  if (!grant) return discard_refused_refresh(std::move(grant).error());
  if (grant->session.user_id != stored->user_id)
    return discard_refused_refresh(
        cloud_sync_error("the session refresh belongs to a different account"));
  if (grant->session.device_id != stored->device_id)
    return discard_refused_refresh(
        cloud_sync_error("the session refresh belongs to a different device"));
  auto persisted = persist_sign_in_grant(*std::move(grant));
  if (!persisted) return discard_refused_refresh(std::move(persisted).error());
  return Ok{};
}

Result<void> CloudSync::refresh_session_locked() const {
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold first = lock_first();
  SessionHold second = lock_second();
  // The expiry is checked with the locks held, so a caller that waited out another refresh sends
  // nothing if the expiry stored meanwhile is no longer near.
  return refresh_session(false);
}

VntError CloudSync::discard_refused_refresh(VntError refusal) const {
  // Both removals are tried even if the first fails. The refusal itself is returned only when both
  // succeed.
  auto deleted = credentials_->delete_entry(kSessionEntry);
  auto cleared = clear_cloud_account_settings();
  if (deleted && cleared) return refusal;
  if (deleted)
    return cloud_sync_error(
        "the refreshed sign-in was refused and its credential was removed, but stale account "
        "settings could not be cleared: " +
        cleared.error().what_happened);
  if (cleared)
    return cloud_sync_error(
        "the refreshed sign-in was refused, but its uncertain stored credential could not be "
        "removed: " +
        deleted.error().what_happened);
  return cloud_sync_error(
      "the refreshed sign-in was refused, and neither its uncertain credential nor stale "
      "account settings could be cleared: " +
      deleted.error().what_happened + "; " + cleared.error().what_happened);
}

Result<void> CloudSync::clear_stored_sign_in() const {
  // Unlike discard_refused_refresh, this stops when the credential cannot be deleted, so the
  // account settings stay with it.
  VNT_TRY_VOID(credentials_->delete_entry(kSessionEntry));
  return clear_cloud_account_settings();
}

}  // namespace vnt::cloud
