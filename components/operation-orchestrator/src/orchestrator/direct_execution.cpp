// Planning and running an operation in one call: direct execution of a plan request, and
// plan-and-execute without a reservation for callers that confirm on the user's behalf.
#include "plan/planning.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator {
namespace {

bool under_way(OperationStatus status) {
  switch (status) {
    case OperationStatus::Requested:
    case OperationStatus::Preflighted:
    case OperationStatus::Checkpointing:
    case OperationStatus::Ready:
    case OperationStatus::Simulating:
    case OperationStatus::Executing:
    case OperationStatus::Validating: return true;
    default: return false;
  }
}

}  // namespace

Result<OperationRecord> OperationOrchestrator::execute_direct_operation(
    const git::GitContext& ctx, std::string_view repository_id,
    const PlanOperationRequest& request) {
  VNT_TRY(const OperationPreview preview, plan_operation(ctx, repository_id, request));
  if (!preview.operation_id)
    return store_error("a durable direct-operation preview has no operation id");
  const std::string& id = *preview.operation_id;
  VNT_TRY(auto stored, journal::get_operation(journal_, id));
  if (!stored) return operation_not_found_error(id);
  if (stored->status == OperationStatus::AwaitingConfirmation)
    return run_execution(ctx, repository_id, id, /*direct=*/true, /*take_lease=*/true);
  if (under_way(stored->status))
    return exec::consumed_operation_error(id, stored->status);
  return std::move(*stored);
}

Result<OperationRecord> OperationOrchestrator::plan_and_execute_leased(
    const RepositoryLease& lease, const git::GitContext& ctx, std::string_view repository_id,
    OperationType type, std::string_view intent, const ParameterMap& parameters) {
  if (lease.repository_id() != repository_id)
    return invalid_request_error("repository lease does not match the operation repository");
  return plan_and_execute(ctx, repository_id, type, intent, parameters, /*direct=*/true,
                          /*take_lease=*/false);
}

Result<OperationRecord> OperationOrchestrator::plan_and_execute_unleased(
    const git::GitContext& ctx, std::string_view repository_id, OperationType type,
    std::string_view intent, const ParameterMap& parameters) {
  return plan_and_execute(ctx, repository_id, type, intent, parameters, /*direct=*/false,
                          /*take_lease=*/true);
}

Result<OperationRecord> OperationOrchestrator::plan_and_execute_under_lease(
    const RepositoryLease& lease, const git::GitContext& ctx, std::string_view repository_id,
    OperationType type, std::string_view intent, const ParameterMap& parameters) {
  if (lease.repository_id() != repository_id)
    return invalid_request_error("repository lease does not match the operation repository");
  return plan_and_execute(ctx, repository_id, type, intent, parameters, /*direct=*/false,
                          /*take_lease=*/false);
}

Result<OperationRecord> OperationOrchestrator::plan_and_execute(
    const git::GitContext& ctx, std::string_view repository_id, OperationType type,
    std::string_view intent, const ParameterMap& given, bool direct, bool take_lease) {
  if (type == OperationType::Commit && gitops::param_flag(given, "amend"))
    type = OperationType::Amend;
  ParameterMap parameters = given;
  auto reviewed_plan = [&]() -> Result<OperationPreview> {
    // Nothing is written before the operation is journaled: a question asked twice until
    // then is answered once.
    const git::ReadSharing sharing(ctx);
    const git::GitContext& reading = sharing.context();
    VNT_TRY_VOID(push_parameters(reading, type, parameters));
    VNT_TRY_VOID(stash_parameters(reading, type, parameters));
    VNT_TRY_VOID(check_commit_request(reading, type, parameters));
    plan::ReviewedPreview reviewed =
        plan::review_preview(archive_omissions_, policy_hook_, reading, type, intent, parameters);
    if (reviewed.preview && !reviewed.consulted) return std::move(reviewed.consulted).error();
    return std::move(reviewed.preview);
  };
  VNT_TRY(OperationPreview preview, reviewed_plan());
  VNT_TRY(OperationRecord record,
          planned_operation_record(repository_id, type, intent, parameters, preview));
  preview.operation_id = record.id;
  VNT_TRY_VOID(journal::record_operation(journal_, record, preview));

  auto executed = run_execution(ctx, repository_id, record.id, direct, take_lease);
  if (executed) return executed;
  VntError failure = std::move(executed).error();
  VNT_TRY(auto now, journal::get_operation(journal_, record.id));
  if (now && now->status == OperationStatus::AwaitingConfirmation) {
    // Nobody will confirm a plan whose one-call execution failed before claiming it.
    now->status = OperationStatus::Failed;
    now->redacted_error = failure.fmt_with_cause();
    now->completed_at = now_utc_text();
    VNT_TRY_VOID(journal::update_operation(journal_, *now));
  }
  return failure;
}

}  // namespace vnt::orchestrator
