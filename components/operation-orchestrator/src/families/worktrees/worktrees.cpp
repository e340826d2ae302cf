// The worktrees family's entries: the rule and the arm of each of its types.
#include "families/worktrees/worktrees.h"

namespace vnt::orchestrator {

// Routes a request of this family by its type, once to the rule that plans it and once to the
// builder of its Git steps. Both switches name the submodule, LFS and maintenance types and pass
// everything else to the worktree functions, so a new type must be added to both.
Result<void> plan::plan_worktrees(const PlanInputs& in, PlanDraft& draft) {
  switch (in.type) {
    case OperationType::SubmoduleUpdate: return plan_submodule(in, draft);
    case OperationType::LfsFetch: return plan_lfs_fetch(in, draft);
    case OperationType::Maintenance: return plan_maintenance(in, draft);
    default: break;
  }
  return plan_worktree(in, draft);
}

Result<std::vector<commands::CommandStep>> commands::worktrees_steps(
    const git::GitContext& ctx, OperationType type, const ParameterMap& parameters) {
  switch (type) {
    case OperationType::SubmoduleUpdate: return submodule_steps(ctx, parameters);
    case OperationType::LfsFetch: return lfs_steps(ctx);
    case OperationType::Maintenance: return maintenance_steps(parameters);
    default: break;
  }
  return worktree_steps(ctx, type, parameters);
}

}  // namespace vnt::orchestrator
