// The plan builder's working record and what the family rules share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator::plan {

// The preview being filled, with the builder's defaults; its risk starts unset, and the
// intent, type, risk and confidence are set only by the assembly.
struct PlanDraft : OperationPreview {
  PlanDraft() {
    checkpoint_scope = std::string(gitops::kNoCheckpointText);
    simulation_confidence = SimulationConfidence::High;
  }
  std::optional<RiskLevel> risk;
};

// What every rule reads: taken once per plan by the frame.
struct PlanInputs {
  const OperationOrchestrator& orchestrator;
  const git::GitContext& ctx;
  OperationType type;
  const ParameterMap& parameters;
  gitops::WorkingTreeCounts counts;
  std::string head_ref;
  // The command steps built for the plan (none in rules' own tests).
  const std::vector<commands::CommandStep>* steps = nullptr;
};

// The risk and the checkpoint text that goes with it.
inline void set_risk_and_scope(PlanDraft& draft, RiskLevel risk) {
  draft.risk = risk;
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(risk));
}

// The preview of a finished draft; VNT-OPERATION-0002 "operation risk classification is
// missing; execution is refused" when the rule set no risk.
Result<OperationPreview> assemble_preview(PlanDraft draft, OperationType type,
                                          std::string_view intent);

// Rules of the commit, staging and discard family.
Result<void> plan_commit(const PlanInputs& in, PlanDraft& draft);  // commit, amend
Result<void> plan_stage(const PlanInputs& in, PlanDraft& draft);   // stage, unstage
Result<void> plan_discard(const PlanInputs& in, PlanDraft& draft);

// Rules of the history and stopped-operation family.
Result<void> plan_merge(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_rebase(const PlanInputs& in, PlanDraft& draft);  // also interactive
Result<void> plan_pick(const PlanInputs& in, PlanDraft& draft);    // cherry-pick, revert
Result<void> plan_in_progress(const PlanInputs& in, PlanDraft& draft);  // continue, skip, abort
// Rules of reset, restore, clean and the stash types.
Result<void> plan_reset(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_restore(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_clean(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_stash(const PlanInputs& in, PlanDraft& draft);
// Rules of worktrees, submodules, Git LFS and maintenance.
Result<void> plan_worktree(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_submodule(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_lfs_fetch(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_maintenance(const PlanInputs& in, PlanDraft& draft);
// Rules of the checkout, branch, tag and remote families.
Result<void> plan_checkout(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_switch_branch(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_checkout_remote(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_branch_create(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_branch_delete(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_branch_rename(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_set_upstream(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_unset_upstream(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_lost_work_recover(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_tag_create(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_fetch(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_pull(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_push(const PlanInputs& in, PlanDraft& draft);  // push, force-push
Result<void> plan_remote_add(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_rename(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_set_url(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_remove(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_prune(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_branch_delete(const PlanInputs& in, PlanDraft& draft);

}  // namespace vnt::orchestrator::plan
