#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kKeyEntry = broker::CLOUD_AUDIT_KEY_ENTRY;

}  // namespace

Result<std::string> CloudSync::audit_key() const {
  VNT_TRY(auto key, credentials_->read(kKeyEntry));
  if (key) return *std::move(key);
  // Made once: two first uses, in this process or another, would otherwise store two keys,
  // and the rows signed with the first would fail their re-check. The session coordination
  // lock keeps every other maker out while this one reads again and stores.
  VNT_TRY(SessionLockGuard coordination, lock_session());
  VNT_TRY(auto again, credentials_->read(kKeyEntry));
  if (again) return *std::move(again);
  std::string made = "ak-" + crypto::uuid_v4();
  VNT_TRY_VOID(credentials_->store(kKeyEntry, made));
  return made;
}

Result<void> CloudSync::enqueue_audit_event(std::string_view org_id,
                                            const json::Value& event) const {
  // Every row names the account it was queued under; without one nothing is queued.
  VNT_TRY(auto account, cached_account_id());
  if (!account) return cloud_sign_in_required_error();
  VNT_TRY(std::string key, audit_key());
  return audit::insert_event(store_, org_id, event, key, *account, options_.now_utc());
}

Result<AuditFlushOutcome> CloudSync::flush_audit_queue() const {
  // An empty queue has nothing to send: the session and the key, both in the credential
  // store, are not worth reading for it (every status asks for a flush).
  VNT_TRY(bool queued, audit::any_queued(store_));
  if (!queued) return AuditFlushOutcome{};
  VNT_TRY(auto session, read_stored_session());
  if (!session) return AuditFlushOutcome{};
  VNT_TRY(std::string origin, cloud_api_base_url(endpoint_));
  VNT_TRY(std::string key, audit_key());
  return audit::flush_due(store_, *transport_, origin, session->session_token, key,
                          session->user_id, options_.now_utc());
}

}  // namespace vnt::cloud
