// The plan builder's frame: the command steps first (most parameter checks live there), the
// exact commands, the working-tree counts and HEAD ref taken once, the defaults, the
// dispatch to the family rules, and the final risk check and assembly.
#include "plan/plan_draft.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator {
namespace {

constexpr std::string_view kSafeModeProgramsWarning =
    "Safe Mode: this repository's filters (clean, smudge and process), hooks, merge drivers and "
    "signature programs are switched off for this operation, so Git stages and writes files as "
    "they are stored, and refuses a file whose filter the repository marks as required.";

bool plannable(OperationType type) {
  switch (type) {
    case OperationType::TagDelete:
    case OperationType::CapsuleCreate:
    case OperationType::CapsuleRestore:
    case OperationType::Repair:
    case OperationType::AgentSession:
    case OperationType::ChangeSetSync:
    case OperationType::Clone:
    case OperationType::Init: return false;
    default: return true;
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

Result<OperationPreview> OperationOrchestrator::build_preview(
    const git::GitContext& ctx, OperationType type, std::string_view intent,
    const ParameterMap& parameters) const {
  if (type == OperationType::Commit && gitops::param_flag(parameters, "amend"))
    return invalid_request_error("commit with amend=true must be planned as operation type amend");
  VNT_TRY(auto steps, commands::build_command_steps(ctx, type, parameters));

  plan::PlanDraft draft;
  for (const commands::CommandStep& step : steps)
    draft.exact_commands.push_back(git::command_display_text(step.argv));
  VNT_TRY(std::string head_ref, gitops::head_ref_name(ctx));
  VNT_TRY(gitops::WorkingTreeCounts counts, gitops::working_tree_counts(ctx));
  const plan::PlanInputs in{*this, ctx, type, parameters, counts, std::move(head_ref), &steps};

  if (!plannable(type))
    return invalid_request_error("operation type is not plannable in this phase");
  switch (type) {
    case OperationType::Commit:
    case OperationType::Amend: VNT_TRY_VOID(plan::plan_commit(in, draft)); break;
    case OperationType::Stage:
    case OperationType::Unstage: VNT_TRY_VOID(plan::plan_stage(in, draft)); break;
    case OperationType::Discard: VNT_TRY_VOID(plan::plan_discard(in, draft)); break;
    case OperationType::Merge: VNT_TRY_VOID(plan::plan_merge(in, draft)); break;
    case OperationType::Rebase:
    case OperationType::InteractiveRebase: VNT_TRY_VOID(plan::plan_rebase(in, draft)); break;
    case OperationType::CherryPick:
    case OperationType::Revert: VNT_TRY_VOID(plan::plan_pick(in, draft)); break;
    case OperationType::OperationContinue:
    case OperationType::OperationSkip:
    case OperationType::OperationAbort: VNT_TRY_VOID(plan::plan_in_progress(in, draft)); break;
    case OperationType::Reset: VNT_TRY_VOID(plan::plan_reset(in, draft)); break;
    case OperationType::Restore: VNT_TRY_VOID(plan::plan_restore(in, draft)); break;
    case OperationType::Clean: VNT_TRY_VOID(plan::plan_clean(in, draft)); break;
    case OperationType::StashCreate:
    case OperationType::StashApply:
    case OperationType::StashBranch:
    case OperationType::StashDrop:
    case OperationType::StashClear: VNT_TRY_VOID(plan::plan_stash(in, draft)); break;
    case OperationType::WorktreeCreate:
    case OperationType::WorktreeRemove:
    case OperationType::WorktreeLock:
    case OperationType::WorktreeUnlock:
    case OperationType::WorktreePrune: VNT_TRY_VOID(plan::plan_worktree(in, draft)); break;
    case OperationType::SubmoduleUpdate: VNT_TRY_VOID(plan::plan_submodule(in, draft)); break;
    case OperationType::LfsFetch: VNT_TRY_VOID(plan::plan_lfs_fetch(in, draft)); break;
    case OperationType::Maintenance: VNT_TRY_VOID(plan::plan_maintenance(in, draft)); break;
    case OperationType::Checkout: VNT_TRY_VOID(plan::plan_checkout(in, draft)); break;
    case OperationType::SwitchBranch: VNT_TRY_VOID(plan::plan_switch_branch(in, draft)); break;
    case OperationType::BranchCheckoutRemote:
      VNT_TRY_VOID(plan::plan_checkout_remote(in, draft));
      break;
    case OperationType::BranchCreate: VNT_TRY_VOID(plan::plan_branch_create(in, draft)); break;
    case OperationType::BranchDelete: VNT_TRY_VOID(plan::plan_branch_delete(in, draft)); break;
    case OperationType::BranchRename: VNT_TRY_VOID(plan::plan_branch_rename(in, draft)); break;
    case OperationType::BranchSetUpstream: VNT_TRY_VOID(plan::plan_set_upstream(in, draft)); break;
    case OperationType::BranchUnsetUpstream:
      VNT_TRY_VOID(plan::plan_unset_upstream(in, draft));
      break;
    case OperationType::LostWorkRecover:
      VNT_TRY_VOID(plan::plan_lost_work_recover(in, draft));
      break;
    case OperationType::TagCreate: VNT_TRY_VOID(plan::plan_tag_create(in, draft)); break;
    case OperationType::Fetch: VNT_TRY_VOID(plan::plan_fetch(in, draft)); break;
    case OperationType::Pull: VNT_TRY_VOID(plan::plan_pull(in, draft)); break;
    case OperationType::Push:
    case OperationType::ForcePush: VNT_TRY_VOID(plan::plan_push(in, draft)); break;
    case OperationType::RemoteAdd: VNT_TRY_VOID(plan::plan_remote_add(in, draft)); break;
    case OperationType::RemoteRename: VNT_TRY_VOID(plan::plan_remote_rename(in, draft)); break;
    case OperationType::RemoteSetUrl: VNT_TRY_VOID(plan::plan_remote_set_url(in, draft)); break;
    case OperationType::RemoteRemove: VNT_TRY_VOID(plan::plan_remote_remove(in, draft)); break;
    case OperationType::RemotePrune: VNT_TRY_VOID(plan::plan_remote_prune(in, draft)); break;
    case OperationType::RemoteBranchDelete:
      VNT_TRY_VOID(plan::plan_remote_branch_delete(in, draft));
      break;
    default: break;  // no rule: the risk stays unset and the plan is refused below
  }
  // The runner pins every run of a context in Safe Mode; the user reviews what that changes.
  if (ctx.safe_mode) draft.provider_policy_warnings.emplace_back(kSafeModeProgramsWarning);
  return plan::assemble_preview(std::move(draft), type, intent);
}

}  // namespace vnt::orchestrator
