// The entry: refusal while an operation is stopped half-way, and the dispatch by the type's
// rehearsal strategy.
#include "runs.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

using orchestrator::RehearsalStrategy;

constexpr std::string_view kInProgressLimitation =
    "An operation is already in progress (merge/rebase/cherry-pick markers present); a "
    "rehearsal would be meaningless. Resolve or abort it first.";

// A replay of these starts with Git's own in-progress state, which it would stumble over.
bool refused_while_in_progress(RehearsalStrategy strategy) {
  return strategy == RehearsalStrategy::Merge || strategy == RehearsalStrategy::Rebase ||
         strategy == RehearsalStrategy::CherryPick;
}

}  // namespace

Result<OperationPreview> rehearse_operation(const RehearsalRequest& request) {
  const bool keep = orchestrator::gitops::param_flag(request.parameters, "keepForDebug");
  // A check that failed cannot vouch that nothing is under way, so it is no answer.
  VNT_TRY(const bool in_progress,
          orchestrator::gitops::check_operation_in_progress(repository_of(request)));
  const RehearsalStrategy strategy = orchestrator::operation_traits(request.operation_type).rehearsal;
  if (in_progress && refused_while_in_progress(strategy)) {
    OperationPreview preview = copy_preview(request);
    preview.simulation_confidence = SimulationConfidence::Unavailable;
    preview.simulation_limitations = std::string(kInProgressLimitation);
    return preview;
  }
  switch (strategy) {
    case RehearsalStrategy::Discard: return rehearse_discard(request);
    case RehearsalStrategy::Refresh: return refresh_exact_commands(request);
    case RehearsalStrategy::Pull: return rehearse_pull(request, keep);
    case RehearsalStrategy::Push: return rehearse_push(request);
    case RehearsalStrategy::Merge: return rehearse_merge(request, keep);
    case RehearsalStrategy::Rebase: return rehearse_rebase(request, keep);
    case RehearsalStrategy::CherryPick: return rehearse_cherry_pick(request, keep);
    case RehearsalStrategy::Revert: return rehearse_revert(request, keep);
    case RehearsalStrategy::Reset: return rehearse_reset(request, keep);
    case RehearsalStrategy::CopyPreview: return copy_preview(request);
    case RehearsalStrategy::Deterministic: break;
  }
  OperationPreview preview = copy_preview(request);
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  return preview;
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
