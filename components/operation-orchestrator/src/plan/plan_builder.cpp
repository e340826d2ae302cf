// The plan builder's frame: the command steps first (most parameter checks live there), the
// exact commands, the working-tree counts (for the rules that read them) and HEAD ref taken
// once, the defaults, the dispatch to the type's family, and the final risk check and
// assembly.
#include "families/branches/branches.h"
#include "families/commit/commit.h"
#include "families/history/history.h"
#include "families/stash/stash.h"
#include "families/sync/sync.h"
#include "families/working_tree/working_tree.h"
#include "families/worktrees/worktrees.h"
#include "plan/plan_draft.h"
#include "plan/planning.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/operation_traits.h"

namespace vnt::orchestrator {
namespace {

constexpr std::string_view kSafeModeProgramsWarning =
    "Safe Mode: this repository's filters (clean, smudge and process), hooks, merge drivers and "
    "signature programs are switched off for this operation, so Git stages and writes files as "
    "they are stored, and refuses a file whose filter the repository marks as required.";

// The family's rule; none for a family without rules, whose risk then stays unset so that
// the plan is refused.
Result<void> plan_by_family(OperationFamily family, const plan::PlanInputs& in,
                            plan::PlanDraft& draft) {
  switch (family) {
    case OperationFamily::Commit: return plan::plan_commit(in, draft);
    case OperationFamily::WorkingTree: return plan::plan_working_tree(in, draft);
    case OperationFamily::Branches: return plan::plan_branches(in, draft);
    case OperationFamily::Sync: return plan::plan_sync(in, draft);
    case OperationFamily::History: return plan::plan_history(in, draft);
    case OperationFamily::Stash: return plan::plan_stash(in, draft);
    case OperationFamily::Worktrees: return plan::plan_worktrees(in, draft);
    case OperationFamily::None: break;
  }
  return Ok{};
}

// The types whose rules read the working-tree counts: for them the whole status starts at
// once, beside the rule's own reads. Every other rule that asks for them still gets them,
// read when it asks; a rule that never asks walks no working tree for them.
bool reads_counts(OperationType type) {
  switch (type) {
    case OperationType::Commit:
    case OperationType::Amend:
    case OperationType::Checkout:
    case OperationType::Merge:
    case OperationType::StashCreate:
    case OperationType::Reset: return true;
    default: return false;
  }
}

Confidence confidence_of(SimulationConfidence simulation) {
  switch (simulation) {
    case SimulationConfidence::Deterministic: return Confidence::Confirmed;
    case SimulationConfidence::High: return Confidence::High;
    case SimulationConfidence::Advisory: return Confidence::Medium;
    case SimulationConfidence::Unavailable: break;
  }
  return Confidence::Low;
}

}  // namespace

namespace plan {

Result<OperationPreview> assemble_preview(PlanDraft draft, OperationType type,
                                          std::string_view intent) {
  if (!draft.risk)
    return invalid_request_error("operation risk classification is missing; execution is refused");
  const RiskLevel risk = *draft.risk;
  OperationPreview preview = std::move(draft);
  preview.operation_id.reset();
  preview.intent = std::string(intent);
  preview.operation_type = type;
  preview.risk_level = risk;
  preview.confidence = confidence_of(preview.simulation_confidence);
  return preview;
}

}  // namespace plan

Result<OperationPreview> plan::build_preview(const CapsuleArchiveOmissions& omissions,
                                             const git::GitContext& ctx, OperationType type,
                                             std::string_view intent,
                                             const ParameterMap& parameters,
                                             std::vector<commands::CommandStep>* built_steps) {
  if (type == OperationType::Commit && gitops::param_flag(parameters, "amend"))
    return invalid_request_error("commit with amend=true must be planned as operation type amend");
  VNT_TRY(auto steps, commands::build_command_steps(ctx, type, parameters));

  plan::PlanDraft draft;
  for (const commands::CommandStep& step : steps)
    draft.exact_commands.push_back(git::command_display_text(step.shown_argv()));
  VNT_TRY(std::string head_ref, gitops::head_ref_name(ctx));
  // The counts take a whole status; the type's rules read what they need beside it.
  auto count = [&ctx] { return gitops::working_tree_counts(ctx); };
  const bool eager = reads_counts(type);
  const auto counting =
      eager ? tasks::shared_side_by_side(count) : tasks::shared_deferred(count);
  const plan::PlanInputs in{omissions, ctx, type, parameters, counting, std::move(head_ref),
                            &steps};

  const OperationFamily family = operation_traits(type).family;
  const Result<void> ruled =
      family == OperationFamily::None
          ? Result<void>(invalid_request_error("operation type is not plannable in this phase"))
          : plan_by_family(family, in, draft);
  // Counts Git could not give fail the plan ahead of whatever the rules found; counts no rule
  // asked for were never read.
  if (eager || counting.started())
    if (const auto& counted = counting.get(); !counted) return counted.error();
  if (!ruled) return ruled.error();
  // The runner pins every run of a context in Safe Mode; the user reviews what that changes.
  if (ctx.safe_mode) draft.provider_policy_warnings.emplace_back(kSafeModeProgramsWarning);
  VNT_TRY(OperationPreview preview, plan::assemble_preview(std::move(draft), type, intent));
  if (built_steps) *built_steps = std::move(steps);
  return preview;
}

}  // namespace vnt::orchestrator
