// The answers of the intents that only explain, and the preview that carries them.
#include <string>
#include <vector>

#include "resolution/rules.h"

namespace vnt::intent {
namespace {

// Words the answers to questions that call for no operation, and wraps such an answer in a
// preview. explanation_summary picks the text by intent id and fills it from the gathered context;
// informational_preview then puts a summary into the shape that real operations use. Nothing here
// reads the repository, so an answer is only as good as the probes behind the context.
std::string find_yesterday_summary(const IntentContext& context) {
  return "The Lost Work explorer finds unreachable commits from reflogs, the flight recorder, "
         "and capsules. " +
         std::to_string(context.recent_deletions.size()) +
         " recently-lost ref tip(s) are visible right now. Open Doctor \u2192 Lost Work to preview "
         "and recover them to a new branch (never overwriting anything).";
}

// Collects the blockers in a fixed order and joins them with commas. One conflicted and two
// unstaged files give "1 conflicted file(s), 2 modified file(s) that checkout would overwrite".
// Staged files are not considered.
std::string why_cant_switch_summary(const IntentContext& context) {
  std::vector<std::string> blockers;
  if (context.conflicted > 0)
    blockers.push_back(std::to_string(context.conflicted) + " conflicted file(s)");
  if (context.unstaged > 0)
    blockers.push_back(std::to_string(context.unstaged) +
                       " modified file(s) that checkout would overwrite");
  if (context.operation_in_progress)
    blockers.emplace_back("an operation is in progress (merge/rebase)");
  // A failed probe leaves its field untouched and can lead here too, which is why facts_relied_on
  // names the working tree and the operation in progress for this intent.
  if (blockers.empty())
    return "Nothing blocks switching right now. If it failed earlier, the most likely cause was "
           "a lock or a branch checkout in another worktree.";
  std::string joined;
  for (const std::string& blocker : blockers) {
    if (!joined.empty()) joined += ", ";
    joined += blocker;
  }
  return "Switching is blocked by: " + joined + ". Commit, stash, or resolve these first.";
}

std::string why_ahead_behind_summary(const IntentContext& context) {
  return "Your branch is " + std::to_string(context.ahead) + " ahead and " +
         std::to_string(context.behind) + " behind " + context.upstream.value_or("its upstream") +
         ". You have local commits the upstream does not, and it has commits you do not. "
         "Integrate one side (rebase keeps history linear) and both numbers resolve.";
}

}  // namespace

// An empty result means that the entry is not one of the explaining intents, which lets a caller
// tell them from those that need a plan.
std::optional<std::string> explanation_summary(const IntentDefinition& entry,
                                               const IntentContext& context) {
  if (entry.id == "find-yesterday") return find_yesterday_summary(context);
  if (entry.id == "why-cant-switch") return why_cant_switch_summary(context);
  if (entry.id == "why-ahead-behind") return why_ahead_behind_summary(context);
  return std::nullopt;
}

OperationPreview informational_preview(const IntentDefinition& entry, std::string_view summary,
                                       RiskLevel risk) {
  OperationPreview preview;
  preview.intent = entry.utterance;
  preview.operation_type = entry.operation_type;
  // The risk comes from the caller and may differ from the entry's own; the operation type above
  // is copied from the entry although nothing is run.
  preview.risk_level = risk;
  preview.summary = std::string(summary);
  preview.working_tree_implication = "Nothing changes: this is an explanation, not an operation.";
  preview.checkpoint_scope = "No checkpoint (informational)";
  preview.rollback_plan = RollbackPlan{};
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  preview.confidence = Confidence::Confirmed;
  return preview;
}

}  // namespace vnt::intent
