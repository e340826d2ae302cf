// The policy audit sink: every operation the orchestrator executes becomes one event of the
// organization's audit trail, queued in the cloud component's offline audit queue.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/json/value.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::cloud {
class CloudSync;
}

namespace vnt::core {

// "{actor}: {reason}", the reason the parameter "policyOverrideReason" or empty.
std::string format_override_approval(const std::map<std::string, std::string>& parameters,
                                     std::string_view actor);

// The event of one executed operation: operationType, riskLevel, result, repoAlias, refName
// (the first affected ref when `include_ref_names`, else null), policyDecision
// ("override-recorded", "warned", "blocked" or null), appVersion and approval.
json::Value policy_audit_event(const std::string& repository_id, const OperationRecord& record,
                               bool include_ref_names);

// Queues the event of each executed operation for the organization of the cached policy,
// while an account is signed in; nothing otherwise. Every failure is dropped: the operation
// is never affected. Reads its settings ("audit"/"includeRefNames" among them) through the
// cloud component. Shared between threads; keeps no state between calls.
class CorePolicyAuditSink final : public orchestrator::PolicyAuditSink {
 public:
  explicit CorePolicyAuditSink(std::shared_ptr<const cloud::CloudSync> cloud);
  void record(const std::string& repository_id, const OperationRecord& record) override;

 private:
  std::shared_ptr<const cloud::CloudSync> cloud_;
};

}  // namespace vnt::core
