// The entry: refusal while an operation is stopped half-way, and the dispatch by type.
#include "runs.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

constexpr std::string_view kInProgressLimitation =
    "An operation is already in progress (merge/rebase/cherry-pick markers present); a "
    "rehearsal would be meaningless. Resolve or abort it first.";

bool refused_while_in_progress(OperationType type) {
  return type == OperationType::Merge || type == OperationType::Rebase ||
         type == OperationType::InteractiveRebase || type == OperationType::CherryPick;
}

}  // namespace

Result<OperationPreview> rehearse_operation(const RehearsalRequest& request) {
  const bool keep = orchestrator::gitops::param_flag(request.parameters, "keepForDebug");
  // A check that failed cannot vouch that nothing is under way, so it is no answer.
  VNT_TRY(const bool in_progress,
          orchestrator::gitops::check_operation_in_progress(repository_of(request)));
  if (in_progress && refused_while_in_progress(request.operation_type)) {
    OperationPreview preview = copy_preview(request);
    preview.simulation_confidence = SimulationConfidence::Unavailable;
    preview.simulation_limitations = std::string(kInProgressLimitation);
    return preview;
  }
  switch (request.operation_type) {
    case OperationType::Discard:
    case OperationType::Restore: return rehearse_discard(request);
    case OperationType::BranchDelete:
    case OperationType::Clean:
    case OperationType::WorktreeRemove: return refresh_exact_commands(request);
    case OperationType::Pull: return rehearse_pull(request, keep);
    case OperationType::Push:
    case OperationType::ForcePush: return rehearse_push(request);
    case OperationType::Merge: return rehearse_merge(request, keep);
    case OperationType::Rebase:
    case OperationType::InteractiveRebase: return rehearse_rebase(request, keep);
    case OperationType::CherryPick: return rehearse_cherry_pick(request, keep);
    case OperationType::Revert: return rehearse_revert(request, keep);
    case OperationType::Reset: return rehearse_reset(request, keep);
    case OperationType::LfsFetch: return copy_preview(request);
    default: {
      OperationPreview preview = copy_preview(request);
      preview.simulation_confidence = SimulationConfidence::Deterministic;
      return preview;
    }
  }
}

Result<std::vector<std::string>> exact_commands(const RehearsalRequest& request) {
  VNT_TRY(auto steps, request.build_steps(repository_of(request), request.operation_type,
                                          request.parameters));
  std::vector<std::string> texts;
  texts.reserve(steps.size());
  for (const auto& step : steps) texts.push_back(git::command_display_text(step.argv));
  return texts;
}

Result<OperationPreview> refresh_exact_commands(const RehearsalRequest& request) {
  OperationPreview preview = copy_preview(request);
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  VNT_TRY(preview.exact_commands, exact_commands(request));
  return preview;
}

}  // namespace vnt::safeops_simulator
