// The plan builder's working record and what the family rules share. Each family declares
// its own rules in its folder's header.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/tasks/side_by_side.h"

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
  // What a checkpoint will not keep of the files a rule deletes.
  const CapsuleArchiveOmissions& archive_omissions;
  const git::GitContext& ctx;
  OperationType type;
  const ParameterMap& parameters;
  // The working-tree counts, read beside the rules (a whole status, the slowest read of most
  // plans): a rule waits for them where it uses them.
  const tasks::SharedPart<Result<gitops::WorkingTreeCounts>>& counting;
  std::string head_ref;
  // The command steps built for the plan (none in rules' own tests).
  const std::vector<commands::CommandStep>* steps = nullptr;

  Result<gitops::WorkingTreeCounts> counts() const { return counting.get(); }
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

}  // namespace vnt::orchestrator::plan
