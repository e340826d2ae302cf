// Planning and running an operation in one call: direct execution of a plan request, and
// plan-and-execute without a reservation for callers that confirm on the user's behalf.
#include <optional>
#include <utility>

#include "exec/deferred_work.h"
#include "plan/planning.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/services.h"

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

// A plan made under the lease its execution then holds, so that the re-check before the
// steps may take the plan's reads on (only the journal is written in between). The lease is
// this call's own where it takes one, or the caller's; a repository another operation holds
// is planned as before, without one, and its execution refused for the lease. Where the
// execution does not follow, the lease goes back to what it made give way.
class LeasedPlanning {
 public:
  LeasedPlanning(const ExecutionServices& services, const git::GitContext& ctx,
                 std::string_view repository_id, bool take_lease)
      : services_(services), ctx_(ctx) {
    if (take_lease)
      if (auto taken = services.acquire_repository_lease(repository_id))
        lease_.emplace(std::move(*taken));
    if (lease_ || !take_lease) reading_.emplace(ctx, git::ReadSharing::Resumable{});
  }
  LeasedPlanning(const LeasedPlanning&) = delete;
  LeasedPlanning& operator=(const LeasedPlanning&) = delete;
  ~LeasedPlanning() {
    if (lease_) services_.deferred.resume(std::move(*lease_));
  }
  // Where the plan reads.
  const git::GitContext& context() const { return reading_ ? reading_->context() : ctx_; }
  // Whether the plan is made under a lease its execution holds.
  bool leased() const { return reading_.has_value(); }
  // For the execution; only when leased().
  exec::JustPlanned hand_over() {
    exec::JustPlanned planned{&*reading_, std::move(lease_)};
    lease_.reset();
    return planned;
  }

 private:
  const ExecutionServices& services_;
  const git::GitContext& ctx_;
  std::optional<RepositoryLease> lease_;
  std::optional<git::ReadSharing> reading_;
};

}  // namespace

Result<OperationRecord> OperationOrchestrator::execute_direct_operation(
    const git::GitContext& ctx, std::string_view repository_id,
    const PlanOperationRequest& request) {
  const ExecutionServices run = services();
  LeasedPlanning planning(run, ctx, repository_id, /*take_lease=*/true);
  VNT_TRY(const OperationPreview preview,
          plan_operation(planning.context(), repository_id, request));
  if (!preview.operation_id)
    return store_error("a durable direct-operation preview has no operation id");
  const std::string& id = *preview.operation_id;
  VNT_TRY(auto stored, journal::get_operation(journal_, id));
  if (!stored) return operation_not_found_error(id);
  if (stored->status == OperationStatus::AwaitingConfirmation) {
    if (!planning.leased())
      return run_execution(ctx, repository_id, id, /*direct=*/true, /*take_lease=*/true);
    return exec::execute_operation(run, ctx, repository_id, {id, now_text()}, /*direct=*/true,
                                   planning.hand_over());
  }
  if (under_way(stored->status)) return exec::consumed_operation_error(id, stored->status);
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
  const ExecutionServices run = services();
  LeasedPlanning planning(run, ctx, repository_id, take_lease);
  ParameterMap parameters = given;
  auto reviewed_plan = [&]() -> Result<OperationPreview> {
    // Nothing is written before the operation is journaled: a question asked twice until
    // then is answered once.
    const git::ReadSharing sharing(planning.context());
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

  auto executed =
      planning.leased()
          ? exec::execute_operation(run, ctx, repository_id, {record.id, now_text()}, direct,
                                    planning.hand_over())
          : run_execution(ctx, repository_id, record.id, direct, take_lease);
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
