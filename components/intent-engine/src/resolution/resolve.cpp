// A request text to a resolved intent: match, parameters, preview, explanation.
#include <optional>
#include <string>
#include <utility>

#include "resolution/rules.h"

namespace vnt::intent {
namespace {

constexpr std::string_view kMissingPrefix =
    "I need one more detail before I can plan this safely: ";

constexpr std::string_view kRemoveSecretSummary =
    "History rewriting to remove a secret or large file is intentionally NOT automated: it "
    "rewrites published history and needs the expert guided flow (manual filter with "
    "checkpoint, then lease-protected force push). No command was run.";

// The error of the first failed probe whose fact the entry relies on.
const VntError* failed_fact(const IntentDefinition& entry, const IntentContext& context) {
  // The order of the entry's facts decides which error is given, not the order in which the probes
  // failed. The returned pointer points into `context`, which must outlive its use.
  for (const ContextFact fact : facts_relied_on(entry))
    for (const ProbeFailure& failure : context.failed_probes)
      if (failure.fact == fact) return &failure.error;
  return nullptr;
}

std::string joined_prompts(const std::vector<IntentParameter>& missing) {
  std::string prompts;
  for (const IntentParameter& parameter : missing) {
    if (!prompts.empty()) prompts += ' ';
    prompts += parameter.prompt;
  }
  return prompts;
}

OperationPreview remove_secret_preview(const IntentDefinition& entry) {
  OperationPreview preview = informational_preview(entry, kRemoveSecretSummary, RiskLevel::Blocked);
  preview.working_tree_implication = "Nothing was executed.";
  preview.provider_policy_warnings = {
      "Manual guided cleanup (expert flow) is required for history rewrites, with checkpoint and "
      "lease-protected push."};
  return preview;
}

// An intent whose words only make sense after some event takes part in matching only when
// the repository shows it, or when the probe that would show it failed (its error answers).
bool takes_part(const IntentDefinition& entry, const IntentContext& context) {
  if (entry.id != "undo-pull") return true;
  // With neither a tip nor a failed probe, a request to undo a pull leaves this entry out of the
  // match, so no reset can be planned from it.
  return context.pre_pull_tip.has_value() || failed_fact(entry, context) != nullptr;
}

}  // namespace

// Three outcomes are kept apart: an error when a needed probe, the history read or the planner
// failed, an empty optional when no entry matched, and otherwise a resolution, which may still ask
// for missing parameters.
Result<std::optional<IntentResolution>> resolve_intent(const git::GitContext& repository,
                                                       std::string_view text,
                                                       const IntentContext& context,
                                                       IntentPlanner& planner) {
  const IntentDefinition* entry = match_intent(text, [&](const IntentDefinition& candidate) {
    return takes_part(candidate, context);
  });
  if (entry == nullptr) return std::optional<IntentResolution>{};
  // This has to come before any value is filled in: a failed probe leaves its fact at zero or
  // empty, which would read as a clean tree or an absent upstream and give a confident wrong
  // answer.
  if (const VntError* error = failed_fact(*entry, context)) return *error;

  FilledParameters filled = fill_parameters(*entry, text, context);
  // History is read only once nothing is missing. When the text holds no count, "actions" stays as
  // `fill_parameters` left it; a failed read ends the resolution with its error.
  if (entry->id == "combine-commits" && filled.missing.empty()) {
    if (auto count = find_commit_count(text)) {
      VNT_TRY(filled.parameters["actions"], combine_actions(repository, *count));
    }
  }
  IntentResolution resolution;
  resolution.intent_id = entry->id;

  // The order of these branches matters: a request with gaps gets a question instead of a plan,
  // and "remove-secret" and the explained intents are answered before the last branch, the only
  // one that calls the planner.
  if (!filled.missing.empty()) {
    resolution.preview = informational_preview(
        *entry, std::string(kMissingPrefix) + joined_prompts(filled.missing),
        RiskLevel::Informational);
  } else if (entry->id == "remove-secret") {
    resolution.preview = remove_secret_preview(*entry);
  } else if (auto summary = explanation_summary(*entry, context)) {
    resolution.preview = informational_preview(*entry, *summary, RiskLevel::Informational);
  } else {
    VNT_TRY(resolution.preview, planner.plan(repository, entry->operation_type, filled.parameters));
  }

  // The explanation reads `filled.parameters`, so it is built before the moves below empty them.
  resolution.plain_language_explanation =
      plain_language_explanation(*entry, filled.parameters, context);
  resolution.missing_parameters = std::move(filled.missing);
  resolution.parameters = std::move(filled.parameters);
  return std::optional<IntentResolution>(std::move(resolution));
}

}  // namespace vnt::intent
