#include "vantorel/app-core/app-core.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {

Result<json::Value> AppCore::cloud_status() const {
  // A flush that cannot run leaves the status to say what is wrong with the session.
  auto flushed = cloud_->flush_audit_queue();
  const cloud::AuditFlushOutcome counts = flushed ? *flushed : cloud::AuditFlushOutcome{};
  VNT_TRY(json::Value status, cloud_->status());
  json::Value audit = json::Value::object();
  audit.set("corrupt", counts.corrupt);
  audit.set("failed", counts.failed);
  audit.set("pending", counts.pending);
  audit.set("sent", counts.sent);
  status.set("auditFlushed", std::move(audit));
  return status;
}

Result<std::optional<json::Value>> AppCore::cloud_account() const {
  return cloud_->cloud_account();
}

Result<json::Value> AppCore::cloud_sign_in_start(std::string_view attempt_id,
                                                 std::string_view device_name) const {
  return cloud_->start_sign_in(attempt_id, device_name);
}

Result<json::Value> AppCore::cloud_sign_in_poll(std::string_view attempt_id,
                                                std::string_view device_code,
                                                std::string_view device_name) const {
  return cloud_->poll_sign_in(attempt_id, device_code, device_name);
}

bool AppCore::cloud_sign_in_cancel(std::string_view attempt_id) const {
  return cloud_->cancel_sign_in(attempt_id);
}

Result<json::Value> AppCore::cloud_sign_out() const {
  VNT_TRY(cloud::SignOutResult result, cloud_->sign_out());
  return result.to_json();
}

Result<std::optional<json::Value>> AppCore::cloud_account_overview() const {
  return cloud_->account_overview();
}

Result<json::Value> AppCore::cloud_account_profile_update(std::string_view display_name) const {
  return cloud_->update_account_profile(display_name);
}

}  // namespace vnt::core
