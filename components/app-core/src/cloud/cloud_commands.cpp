#include "vantorel/app-core/cloud_account.h"

#include "vantorel/app-core/app-core.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {

Result<json::Value> CloudAccount::cloud_status() const {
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

Result<json::Value> CloudAccount::cloud_sign_out() const {
  VNT_TRY(cloud::SignOutResult result, cloud_->sign_out());
  return result.to_json();
}

}  // namespace vnt::core
