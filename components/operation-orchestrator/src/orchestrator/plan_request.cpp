// Plan requests: the canonical text the journal compares, replay, the planning flow and the
// journal record of a newly planned operation.
#include <algorithm>

#include "plan/planning.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator::plan {

// The canonical text's record: members in declaration order, parameters in byte order.
struct CanonicalText {
  OperationType type = OperationType::Commit;
  std::string intent;
  std::map<std::string, std::string> parameters;
};

}  // namespace vnt::orchestrator::plan

template <>
struct vnt::json::Record<vnt::orchestrator::plan::CanonicalText> {
  using T = vnt::orchestrator::plan::CanonicalText;
  static constexpr std::string_view name = "CanonicalText";
  // The journal compares the text these fields produce, so renaming or reordering one would make a
  // repeated request differ from its stored text.
  static constexpr auto fields = std::tuple{json::required("type", &T::type),
                                            json::required("intent", &T::intent),
                                            json::required("parameters", &T::parameters)};
};

namespace vnt::orchestrator {
namespace {

// Only a Commit is changed by the flag: Commit with "amend" set becomes Amend, while Push with the
// same flag stays Push.
OperationType effective_type(OperationType type, const ParameterMap& parameters) {
  if (type == OperationType::Commit && gitops::param_flag(parameters, "amend"))
    return OperationType::Amend;
  return type;
}

// Used for errors from the canonical request, the planning steps and the record. Errors of the
// journal calls are returned without it.
VntError marked(VntError error) { return std::move(error).with_planning_details(); }

// These types get no checkpoint step, even when their preview is rated Caution or Destructive.
bool checkpoint_exempt(OperationType type) {
  return type == OperationType::WorktreeRemove || type == OperationType::SubmoduleUpdate ||
         type == OperationType::LfsFetch;
}

OperationStepRecord pending_step(uint32_t sequence, std::string type,
                                 CancellationBehavior cancellation) {
  OperationStepRecord step;
  step.sequence = sequence;
  step.step_type = std::move(type);
  step.status = StepStatus::Pending;
  step.cancellation_behavior = cancellation;
  return step;
}

}  // namespace

// Checks the repository and the request id before any text is built. The parameters are copied, so
// later planning steps can add to the copy without touching the caller's request.
Result<CanonicalPlanRequest> OperationOrchestrator::canonical_plan_request(
    std::string_view resolved_repository_id, const PlanOperationRequest& request) {
  if (request.repository_id != resolved_repository_id)
    return invalid_request_error("the plan request repository does not match the resolved repository");
  VNT_TRY_VOID(check_request_id(request.request_id));
  CanonicalPlanRequest canonical;
  if (request.parameters) canonical.parameters = *request.parameters;
  // The type is settled before the text is written, so a Commit with "amend" set is recorded as
  // Amend, with the flag still among its parameters.
  canonical.type = effective_type(request.type, canonical.parameters);
  // The record writer cannot fail on text-only content, so the store error for an
  // unwritable text has no path here.
  canonical.text = json::to_json(plan::CanonicalText{canonical.type, request.intent,
                                                     canonical.parameters});
  return canonical;
}

// The replay half of plan_operation alone: it builds the same canonical text for the lookup but
// does not go on to plan when nothing is found.
Result<std::optional<OperationPreview>> OperationOrchestrator::find_reserved_plan(
    std::string_view resolved_repository_id, const PlanOperationRequest& request) const {
  auto canonical = canonical_plan_request(resolved_repository_id, request);
  if (!canonical) return marked(std::move(canonical).error());
  return journal::find_plan_request(journal_, resolved_repository_id, request.request_id,
                                    canonical->text);
}

Result<OperationPreview> OperationOrchestrator::plan_operation(
    const git::GitContext& ctx, std::string_view resolved_repository_id,
    const PlanOperationRequest& request) const {
  // The text is fixed here, before planning adds values such as leaseBasis or expectedTree. It
  // therefore depends on the request alone, and the same request gives the same text after the
  // repository has moved.
  auto canonical = canonical_plan_request(resolved_repository_id, request);
  if (!canonical) return marked(std::move(canonical).error());
  // The lookup comes before planning, so a repeated request gets the preview already reserved for
  // it instead of a second operation.
  VNT_TRY(auto replay, journal::find_plan_request(journal_, resolved_repository_id,
                                                  request.request_id, canonical->text));
  if (replay) return std::move(*replay);

  // A reference into canonical, so the steps below extend this map while canonical->text keeps the
  // request as it came.
  ParameterMap& parameters = canonical->parameters;
  const OperationType type = canonical->type;
  // The lambda bounds the lifetime of the shared reads: they end before the record is built and
  // the journal is written.
  Result<OperationPreview> preview = [&]() -> Result<OperationPreview> {
    // Planning only reads the repository: a question asked twice in it is answered once.
    const git::ReadSharing sharing(ctx);
    const git::GitContext& reading = sharing.context();
    // The three parameter steps run before the preview because they write the bases it is built
    // from. plan_commit, for instance, turns beforeHead and expectedTree into preconditions.
    if (auto pinned = push_parameters(reading, type, parameters); !pinned)
      return std::move(pinned).error();
    if (auto pinned = stash_parameters(reading, type, parameters); !pinned)
      return std::move(pinned).error();
    if (auto checked = check_commit_request(reading, type, parameters); !checked)
      return std::move(checked).error();
    plan::ReviewedPreview reviewed = plan::review_preview(
        archive_omissions_, policy_hook_, reading, type, request.intent, parameters);
    // A failed consultation is reported only when the preview itself succeeded; if both failed,
    // the preview's error is the one returned.
    if (reviewed.preview && !reviewed.consulted) return std::move(reviewed.consulted).error();
    return std::move(reviewed.preview);
  }();
  if (!preview) return marked(std::move(preview).error());
  auto record = planned_operation_record(resolved_repository_id, type, request.intent,
                                         parameters, *preview);
  if (!record) return marked(std::move(record).error());
  // The id is created with the record and copied into the preview before both are reserved, so
  // they name the same operation.
  preview->operation_id = record->id;
  return journal::reserve_plan_request(journal_, *record, *preview, request.request_id,
                                       canonical->text);
}

// Turns a finished preview into the journal record that waits for confirmation. The parameters
// passed in are the completed ones, so the record also keeps the bases pinned during planning.
Result<OperationRecord> OperationOrchestrator::planned_operation_record(
    std::string_view repository_id, OperationType type, std::string_view intent,
    const ParameterMap& parameters, const OperationPreview& preview) {
  OperationRecord record;
  // Incremented before each use, so steps count from 1. A Caution plan with two commands gives
  // checkpoint 1, commands 2 and 3, validate 4; without the checkpoint, validate is 3.
  uint32_t sequence = 0;
  const bool risky = preview.risk_level == RiskLevel::Caution ||
                     preview.risk_level == RiskLevel::Destructive;
  if (risky && !checkpoint_exempt(type))
    record.planned_steps.push_back(
        pending_step(++sequence, "checkpoint", CancellationBehavior::SafeBeforeStart));
  const CancellationBehavior command_cancellation = type == OperationType::LfsFetch
                                                        ? CancellationBehavior::NonCancellable
                                                        : CancellationBehavior::SafeBeforeStart;
  for (const std::string& command : preview.exact_commands) {
    OperationStepRecord step = pending_step(++sequence, "command", command_cancellation);
    step.redacted_command = command;
    record.planned_steps.push_back(std::move(step));
  }
  record.planned_steps.push_back(
      pending_step(++sequence, "validate", CancellationBehavior::NonCancellable));

  std::vector<std::string> paths;
  if (type == OperationType::Commit || type == OperationType::Amend) {
    // check_commit_request has already written the staged paths into the parameters when the call
    // comes from plan_operation. Any other caller has to supply them, or the record is refused.
    VNT_TRY(auto staged, gitops::param_reviewed_staged_paths(parameters));
    if (!staged)
      return invalid_request_error("a commit transaction must include its exact reviewed staged paths");
    // In their byte forms, as every preview's paths.
    for (const std::string& path : *staged) paths.push_back(path_byte_form(path));
  }
  paths.insert(paths.end(), preview.files_overwritten.begin(), preview.files_overwritten.end());
  paths.insert(paths.end(), preview.files_deleted.begin(), preview.files_deleted.end());
  // std::unique removes only neighbouring duplicates, so the sort must come first. Staged b and a
  // with overwritten b end as a, b.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  record.id = "op-" + crypto::uuid_v4();
  record.repository_id = std::string(repository_id);
  record.type = type;
  record.intent = std::string(intent);
  record.initiator = OperationInitiator::User;
  record.origin = OperationOrigin::Desktop;
  record.risk_level = preview.risk_level;
  record.preconditions = preview.preconditions;
  record.input_parameters = parameters;
  record.affected_refs = preview.ref_movements;
  record.affected_paths = std::move(paths);
  record.rollback_plan = preview.rollback_plan;
  record.status = OperationStatus::AwaitingConfirmation;
  record.started_at = now_utc_text();
  return record;
}

}  // namespace vnt::orchestrator
