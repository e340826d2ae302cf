/*
 * Builds an audit event from an operation's record and queues it for the cached organization.
 * record() first needs an account and an organization, then reads the ref name setting, and only
 * then calls policy_audit_event(), which takes the result, the policy decision and the approval
 * text from the record. The decision rests on phrases inside the validation descriptions and the
 * error text, so rewording those where they are produced changes what is audited.
 */
#include "vantorel/app-core/policy_audit.h"

#include "vantorel/base/version.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::core {
namespace {

std::string_view result_of(OperationStatus status) {
  switch (status) {
    case OperationStatus::Succeeded: return "success";
    case OperationStatus::Failed: return "failed";
    case OperationStatus::RolledBack: return "rolled-back";
    case OperationStatus::RequiresIntervention: return "requires-intervention";
    case OperationStatus::Cancelled: return "cancelled";
    default: return "unknown";
  }
}

// The order sets the precedence: an override outranks a warning, and a warning outranks the
// blocking code. The override phrase may stand anywhere in a description, but the warning must
// begin it. A record with both gives "override-recorded"; null means none of the three was found.
json::Value decision_of(const OperationRecord& record) {
  for (const ValidationResult& result : record.validation_results)
    if (result.description.find("Policy override recorded") != std::string::npos)
      return "override-recorded";
  for (const ValidationResult& result : record.validation_results)
    if (result.description.starts_with("Policy warning:")) return "warned";
  if (record.redacted_error && record.redacted_error->find("VNT-POLICY-0003") != std::string::npos)
    return "blocked";
  return nullptr;
}

}  // namespace

std::string format_override_approval(const std::map<std::string, std::string>& parameters,
                                     std::string_view actor) {
  const auto reason = parameters.find("policyOverrideReason");
  // Actor "lead" with the reason "hotfix" gives "lead: hotfix"; with no reason it gives "lead: ".
  return std::string(actor) + ": " + (reason == parameters.end() ? std::string() : reason->second);
}

json::Value policy_audit_event(const std::string& repository_id, const OperationRecord& record,
                               bool include_ref_names) {
  json::Value event = json::Value::object();
  event.set("operationType", json::enum_text(record.type));
  event.set("riskLevel", json::enum_text(record.risk_level));
  event.set("result", result_of(record.status));
  event.set("repoAlias", repository_id);
  // Only the first affected ref is named, even when there are several; otherwise the member is
  // null, not left out.
  event.set("refName", include_ref_names && !record.affected_refs.empty()
                           ? json::Value(record.affected_refs.front().ref)
                           : json::Value());
  event.set("policyDecision", decision_of(record));
  event.set("appVersion", product_version());
  const auto actor = record.input_parameters.find("policyOverrideActor");
  event.set("approval", actor == record.input_parameters.end()
                            ? json::Value()
                            : json::Value(format_override_approval(record.input_parameters,
                                                                   actor->second)));
  return event;
}

CorePolicyAuditSink::CorePolicyAuditSink(std::shared_ptr<const cloud::CloudSync> cloud)
    : cloud_(std::move(cloud)) {}

void CorePolicyAuditSink::record(const std::string& repository_id, const OperationRecord& record) {
  // The organization whose policy applies, and an account to queue under; neither: no event.
  auto account = cloud_->cached_account_id();
  // The first test catches a failed lookup, the second a lookup that found no account.
  if (!account || !*account) return;
  auto organization = cloud_->cached_organization_id();
  if (!organization || !*organization) return;
  // Ref names go out only when the setting says so; a row that cannot be read leaves them out.
  auto ref_names = cloud_->read_setting("audit", "includeRefNames");
  // A failed read, an unset value and any text other than "on" all come out false.
  const bool include_ref_names = ref_names && *ref_names == std::optional<std::string>("on");
  const json::Value event = policy_audit_event(repository_id, record, include_ref_names);
  // Whatever goes wrong in the queue is dropped: the operation has ended already.
  (void)cloud_->enqueue_audit_event(**organization, event);
}

}  // namespace vnt::core
