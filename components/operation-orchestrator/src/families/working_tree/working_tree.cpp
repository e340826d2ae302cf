// The working-tree family's entries: the rule and the arm of each of its types.
#include "families/working_tree/working_tree.h"

namespace vnt::orchestrator {

// Routes an operation type to its plan rule and, in the second function, to its step builder. The
// two switches must stay in step, or a preview would describe a different command from the one
// that runs.
Result<void> plan::plan_working_tree(const PlanInputs& in, PlanDraft& draft) {
  switch (in.type) {
    case OperationType::Stage:
    case OperationType::Unstage: return plan_stage(in, draft);
    case OperationType::Discard: return plan_discard(in, draft);
    case OperationType::Reset: return plan_reset(in, draft);
    case OperationType::Restore: return plan_restore(in, draft);
    default: break;
  }
  // Clean has no case of its own: it and any type not listed above end here, so a new type needs
  // its own case.
  return plan_clean(in, draft);
}

Result<std::vector<commands::CommandStep>> commands::working_tree_steps(
    const git::GitContext& ctx, OperationType type, const ParameterMap& parameters) {
  switch (type) {
    case OperationType::Stage:
    case OperationType::Unstage: return index_steps(ctx, type, parameters);
    case OperationType::Discard: return discard_steps(ctx, parameters);
    case OperationType::Reset: return reset_steps(ctx, parameters);
    case OperationType::Restore: return restore_steps(parameters);
    default: break;
  }
  return clean_steps(parameters);
}

}  // namespace vnt::orchestrator
