// The sync family's entry: the rule of each of its types.
#include "families/sync/sync.h"

namespace vnt::orchestrator::plan {

// Routes a sync operation to the plan rule for its type and returns that rule's result unchanged;
// push and force-push share one rule, which reads the type again from the inputs.
Result<void> plan_sync(const PlanInputs& in, PlanDraft& draft) {
  switch (in.type) {
    case OperationType::Fetch: return plan_fetch(in, draft);
    case OperationType::Pull: return plan_pull(in, draft);
    case OperationType::Push:
    case OperationType::ForcePush: return plan_push(in, draft);
    case OperationType::RemoteAdd: return plan_remote_add(in, draft);
    case OperationType::RemoteRename: return plan_remote_rename(in, draft);
    case OperationType::RemoteSetUrl: return plan_remote_set_url(in, draft);
    case OperationType::RemoteRemove: return plan_remote_remove(in, draft);
    case OperationType::RemotePrune: return plan_remote_prune(in, draft);
    default: break;
  }
  // Any type without a case above gets this rule, so a new sync type needs its own case.
  return plan_remote_branch_delete(in, draft);
}

}  // namespace vnt::orchestrator::plan
