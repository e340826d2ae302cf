// The history family's entries: the rule and the arm of each of its types.
#include "families/history/history.h"

namespace vnt::orchestrator {

// Routes a history operation to the function that previews it; types without a case fall through
// to the continue, skip and abort rule, so a new type needs a case in both switches.
Result<void> plan::plan_history(const PlanInputs& in, PlanDraft& draft) {
  switch (in.type) {
    case OperationType::Merge: return plan_merge(in, draft);
    case OperationType::Rebase:
    case OperationType::InteractiveRebase: return plan_rebase(in, draft);
    case OperationType::CherryPick:
    case OperationType::Revert: return plan_pick(in, draft);
    default: break;
  }
  return plan_in_progress(in, draft);
}

// Splits finer than the planning side: the two kinds of rebase have separate arms here. Continue,
// skip and abort get no parameters, since their command follows from what Git has stopped.
Result<std::vector<commands::CommandStep>> commands::history_steps(
    const git::GitContext& ctx, OperationType type, const ParameterMap& parameters) {
  switch (type) {
    case OperationType::Merge: return merge_steps(ctx, parameters);
    case OperationType::Rebase: return rebase_steps(ctx, parameters);
    case OperationType::InteractiveRebase: return interactive_rebase_steps(ctx, parameters);
    case OperationType::CherryPick:
    case OperationType::Revert: return pick_steps(ctx, type, parameters);
    default: break;
  }
  return in_progress_steps(ctx, type);
}

}  // namespace vnt::orchestrator
