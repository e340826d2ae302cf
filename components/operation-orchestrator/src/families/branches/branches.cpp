// The branches family's entry: the rule of each of its types.
#include "families/branches/branches.h"

namespace vnt::orchestrator::plan {

// Sends a branches operation to the plan function for its type and hands back that function's
// result unchanged; the draft is filled in there, not here.
Result<void> plan_branches(const PlanInputs& in, PlanDraft& draft) {
  switch (in.type) {
    case OperationType::Checkout: return plan_checkout(in, draft);
    case OperationType::SwitchBranch: return plan_switch_branch(in, draft);
    case OperationType::BranchCheckoutRemote: return plan_checkout_remote(in, draft);
    case OperationType::BranchCreate: return plan_branch_create(in, draft);
    case OperationType::BranchDelete: return plan_branch_delete(in, draft);
    case OperationType::BranchRename: return plan_branch_rename(in, draft);
    case OperationType::BranchSetUpstream: return plan_set_upstream(in, draft);
    case OperationType::BranchUnsetUpstream: return plan_unset_upstream(in, draft);
    case OperationType::LostWorkRecover: return plan_lost_work_recover(in, draft);
    // Whatever is not listed above is planned as a tag creation, so a type new to this family
    // needs its own case.
    default: break;
  }
  return plan_tag_create(in, draft);
}

}  // namespace vnt::orchestrator::plan
