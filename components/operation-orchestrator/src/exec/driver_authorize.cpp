// The first half of execution: claim the operation once, then prove that everything the user
// confirmed still holds (fresh confirmation, identical preview, preconditions, leases and
// policies) and take the safety checkpoint before any Git command may change the repository.
#include <optional>
#include <string>
#include <utility>

#include "exec/deferred_work.h"
#include "exec/index_settle.h"
#include "plan/planning.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/operation_traits.h"
#include "vantorel/operation-orchestrator/services.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::orchestrator::exec {
namespace {

constexpr uint64_t kConfirmationWindowSecs = 300;
constexpr std::string_view kLogTarget = "operation_orchestrator::exec";

std::string_view risk_display(RiskLevel risk) {
  switch (risk) {
    case RiskLevel::Informational: return "Informational";
    case RiskLevel::Safe: return "Safe";
    case RiskLevel::Caution: return "Caution";
    case RiskLevel::Destructive: return "Destructive";
    case RiskLevel::Blocked: return "Blocked";
  }
  return "";
}

// Exact equality of everything the user saw; the operation id is the one field a stored
// preview carries and a rebuilt one cannot.
bool same_preview(OperationPreview stored, OperationPreview rebuilt) {
  stored.operation_id.reset();
  rebuilt.operation_id.reset();
  return stored == rebuilt;
}

std::optional<checkpoint::CapsuleType> checkpoint_type(OperationType type, RiskLevel risk) {
  if (operation_traits(type).checkpoint == CheckpointKind::Never) return std::nullopt;
  if (risk == RiskLevel::Caution) return checkpoint::CapsuleType::LightCheckpoint;
  if (risk == RiskLevel::Destructive) return checkpoint::CapsuleType::Standard;
  return std::nullopt;
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// Refusals from the comparison on journal the operation "failed".
class Refusal {
 public:
  Refusal(const ExecutionServices& services, OperationRecord& operation)
      : services_(services), operation_(operation) {}
  VntError with_text(VntError error, std::string stored_text) const {
    return end_failed(services_, operation_, std::move(error), std::move(stored_text));
  }
  VntError operator()(VntError error) const {
    return end_failed(services_, operation_, std::move(error));
  }

 private:
  const ExecutionServices& services_;
  OperationRecord& operation_;
};

// A push refused at execution time names how far the branch is behind, when it is.
std::optional<VntError> behind_refusal(const git::GitContext& ctx, const OperationRecord& record,
                                       const Refusal& refuse) {
  // The push is refused either way; a failed read refuses it with Git's own failure.
  std::optional<std::string> given;
  if (auto branch = gitops::param_optional(record.input_parameters, "ref")) {
    auto read = gitops::branch_upstream(ctx, *branch);
    if (!read) return refuse(std::move(read).error());
    given = std::move(*read);
  }
  auto read = upstream_or_current(given, ctx);
  if (!read) return refuse(std::move(read).error());
  const std::optional<std::string> upstream = std::move(*read);
  if (!upstream) return std::nullopt;
  auto head = gitops::rev_parse_verify(ctx, "HEAD");
  if (!head) return refuse(std::move(head).error());
  auto counts = gitops::ahead_behind_of(ctx, "HEAD", head->has_value(), *upstream);
  if (!counts) return refuse(std::move(counts).error());
  const uint32_t behind = counts->second;
  if (behind == 0) return std::nullopt;
  return refuse.with_text(remote_ahead_error(*upstream, behind),
                          "non-fast-forward: " + std::to_string(behind) + " commit(s) behind " +
                              *upstream);
}

Result<void> apply_policy_outcome(const std::optional<PolicyConsultation>& consulted,
                                  OperationRecord& record) {
  if (!consulted) return Ok{};
  const policy::PolicyEvaluation& outcome = consulted->outcome;
  if (const auto* warn = std::get_if<policy::Warn>(&outcome)) {
    for (const PolicyDecision& d : warn->decisions)
      record.validation_results.push_back(
          {"Policy warning: " + d.rule_id + ", " + d.description + " (source: " + d.source + ")",
           true});
    return Ok{};
  }
  if (const auto* approval = std::get_if<policy::RequireApproval>(&outcome)) {
    const auto reason = gitops::param_raw(record.input_parameters, "policyOverrideReason");
    const auto actor = gitops::param_raw(record.input_parameters, "policyOverrideActor");
    // An approval nobody can be named for is no approval.
    if (!reason || !actor || blank(*reason) || blank(*actor))
      return policy_approval_required_error(approval->decisions);
    // An override that is not on record must not let the operation run.
    VNT_TRY_VOID(consulted->hook->record_override(record.id, approval->decisions, *actor, *reason));
    record.validation_results.push_back({"Policy override recorded for " +
                                             std::to_string(approval->decisions.size()) +
                                             " rule(s) by " + *actor + ": " + *reason,
                                         true});
    return Ok{};
  }
  if (const auto* block = std::get_if<policy::Block>(&outcome))
    return policy_blocked_error(block->decisions);
  return Ok{};
}

// From the rebuilt preview to the safety checkpoint; every refusal is journaled "failed".
Result<ExecutionPlan> reverify(const ExecutionServices& services, const git::GitContext& ctx,
                               std::string_view repository_id, bool direct,
                               const OperationPreview& stored, OperationPreview rebuilt,
                               std::optional<PolicyConsultation> consulted,
                               std::vector<commands::CommandStep> steps, ExecutionPlan plan) {
  OperationRecord& record = plan.operation;
  const Refusal refuse(services, record);

  if (!same_preview(stored, rebuilt)) {
    const std::string detail =
        stored.risk_level != rebuilt.risk_level
            ? "Risk changed from " + std::string(risk_display(stored.risk_level)) + " to " +
                  std::string(risk_display(rebuilt.risk_level)) + " after the preview."
            : "The operation's affected refs, paths, consequences, commands, preconditions, or "
              "recovery plan changed after the preview.";
    return refuse(git_operation_error(
        "operation preview", detail + " Review and confirm a new plan before executing."));
  }
  record.preconditions = rebuilt.preconditions;
  record.affected_refs = rebuilt.ref_movements;
  plan.preview_movements = rebuilt.ref_movements;

  if (direct && rebuilt.risk_level > RiskLevel::Safe)
    return refuse(needs_review_error(risk_display(rebuilt.risk_level)));

  for (const Precondition& condition : rebuilt.preconditions) {
    if (condition.satisfied) continue;
    if (record.type == OperationType::Push)
      if (auto behind = behind_refusal(ctx, record, refuse)) return std::move(*behind);
    return refuse.with_text(
        git_operation_error("operation", "Precondition failed: " + condition.description + "."),
        "Precondition failed at execution time: " + condition.description);
  }

  if (auto leased =
          agent_session_check(services.lease_source, ctx, repository_id, record);
      !leased)
    return refuse(leased.error());
  if (auto allowed = apply_policy_outcome(consulted, record); !allowed)
    return refuse(allowed.error());

  // The steps the rebuilt preview's commands were made from, for the same type and
  // parameters: what runs is exactly what was just compared with the confirmed plan.
  plan.steps = std::move(steps);
  auto environment = amend_author_environment(ctx, record);
  if (!environment) return refuse(environment.error());
  plan.amend_environment = std::move(*environment);

  const auto capsule_type = checkpoint_type(record.type, rebuilt.risk_level);
  if (!capsule_type) {
    // Maintenance runs under the checkpoint its caller took just before: the journal names it,
    // so that the run can be undone from it like any other.
    if (record.type == OperationType::Maintenance) {
      if (auto given = gitops::param_optional(record.input_parameters, "checkpointId")) {
        VNT_TRY(auto capsule, services.checkpoints.get_capsule(repository_id, *given));
        if (!capsule) return refuse(invalid_request_error("unknown checkpoint \"" + *given + "\""));
        record.checkpoint_id = capsule->id;
        record.rollback_plan.checkpoint_id = capsule->id;
      }
    }
    return plan;
  }
  record.status = OperationStatus::Checkpointing;
  VNT_TRY_VOID(journal::update_operation(services.journal, record));
  emit_progress(services.events, record, 5, "Creating safety checkpoint");
  const std::string label = "pre-" + std::string(json::enum_text(record.type)) + " " + record.id;
  // A clean that deletes ignored files keeps them in its checkpoint as it keeps the rest.
  const bool deletes_ignored = record.type == OperationType::Clean &&
                               gitops::param_flag(record.input_parameters, "includeIgnored");
  auto captured = services.checkpoints.capture(
      ctx, repository_id, *capsule_type, label, checkpoint::CapsuleCreator::Operation, record.id,
      services.retention_days,
      checkpoint::CaptureOptions{deletes_ignored ? checkpoint::UntrackedScope::WithIgnored
                                                 : checkpoint::UntrackedScope::WithoutIgnored});
  if (captured) {
    record.checkpoint_id = captured->id;
    record.rollback_plan.checkpoint_id = captured->id;
    return plan;
  }
  const std::string cause = captured.error().fmt_display();
  if (gitops::param_flag(record.input_parameters, "emergencyNoCheckpoint")) {
    record.validation_results.push_back(
        {"Checkpoint failed but emergency override was set: " + cause, true});
    return plan;
  }
  return refuse.with_text(
      git_operation_error("checkpoint",
                          "The safety checkpoint failed; the operation was blocked before any "
                          "change."),
      "The safety checkpoint could not be created: " + cause +
          ". The operation was NOT executed: fix the cause or pass emergencyNoCheckpoint.");
}

// Everything between the claim and the steps. Until the previews are compared, a failure is
// journaled through terminalization.
Result<OperationRecord> authorize_and_run(const ExecutionServices& services,
                                          const git::GitContext& ctx,
                                          std::string_view repository_id,
                                          const ExecuteOperationRequest& request, bool direct,
                                          OperationRecord record, flight::OwnWorkScope& own_work,
                                          std::optional<IndexSettle>* settle,
                                          git::ReadSharing* planned_in) {
  auto terminate = [&](VntError error) {
    return terminalization_unknown_error(services, record, std::move(error));
  };

  auto stored = journal::plan_json(services.journal, record.id);
  if (!stored) return terminate(stored.error());
  if (!*stored)
    return terminate(git_operation_error(
        "operation preview", "The journaled operation has no stored preview to authorize execution."));

  if (record.type == OperationType::Commit && gitops::param_flag(record.input_parameters, "amend"))
    return terminate(
        invalid_request_error("commit with amend=true must be planned as operation type amend"));

  const std::optional<uint64_t> confirmed = parse_utc_timestamp(request.confirmed_at);
  if (!confirmed) return terminate(invalid_request_error("confirmedAt is not an ISO timestamp"));
  // A clock that cannot be read cannot vouch for the confirmation: it counts as too old.
  const std::string now_text = services.now_text();
  const std::optional<uint64_t> now = parse_utc_timestamp(now_text);
  if (!now) {
    log::warn(kLogTarget, "the clock text does not parse; the confirmation counts as expired",
              {{"operation", record.id}, {"clock", now_text}});
    return terminate(confirmation_expired_error());
  }
  const uint64_t age = *now > *confirmed ? *now - *confirmed : *confirmed - *now;
  if (age > kConfirmationWindowSecs) return terminate(confirmation_expired_error());

  auto cancelled = services.cancellation_requested(record.id);
  if (!cancelled) return terminate(cancelled.error());
  if (*cancelled) {
    record.status = OperationStatus::Cancelled;
    record.completed_at = services.now_text();
    record.redacted_error = "Cancelled before Git execution began.";
    VNT_TRY_VOID(journal::update_operation(services.journal, record));
    emit_progress(services.events, record, 100, "Cancelled");
    return record;
  }

  // The state before the steps and the rebuilt preview only read, and neither needs the
  // other: the snapshot is taken while the preview is rebuilt. Both ask Git some of the same
  // questions at that moment (the status above all), which one child answers for both; a
  // plan made just now under this lease answers the ones it asked already, where the index
  // and HEAD it read are still the repository's.
  std::optional<git::ReadSharing> own_sharing;
  git::ReadSharing* sharing = planned_in;
  if (sharing)
    sharing->resume_after_unwritten_work();
  else
    sharing = &own_sharing.emplace(ctx);
  const git::GitContext& reading = sharing->context();
  tasks::Part<Result<flight::RepositoryStateSnapshot>> before;
  if (services.flight_recorder)
    before = tasks::side_by_side(
        [&reading] { return flight::RepositoryStateSnapshot::capture(reading); });

  std::vector<commands::CommandStep> steps;
  plan::ReviewedPreview reviewed =
      plan::review_preview(services.archive_omissions, services.policy_hook, reading,
                           record.type, record.intent, record.input_parameters, &steps);
  auto& rebuilt = reviewed.preview;
  auto& consulted = reviewed.consulted;

  ExecutionPlan plan;
  plan.own_work = &own_work;
  plan.settle = settle;
  if (before.valid()) {
    // Without the hash the flight event cannot say what the operation changed; the
    // operation itself does not depend on it.
    auto snapshot = before.get();
    own_work.began_in(snapshot);
    if (snapshot)
      plan.before_state_hash = snapshot->state_hash();
    else
      log::warn(kLogTarget,
                "repository state snapshot failed; the flight event has no state before: " +
                    snapshot.error().fmt_display(),
                {{"operation", record.id}});
  }
  sharing->close();
  if (!rebuilt) return terminate(rebuilt.error());
  if (!consulted) return terminate(consulted.error());

  plan.operation = std::move(record);
  VNT_TRY(ExecutionPlan authorized,
          reverify(services, ctx, repository_id, direct, **stored, std::move(*rebuilt),
                   std::move(*consulted), std::move(steps), std::move(plan)));
  return run_steps(services, ctx, repository_id, std::move(authorized));
}

}  // namespace

Result<std::optional<std::string>> upstream_or_current(const std::optional<std::string>& upstream,
                                                       const git::GitContext& ctx) {
  if (upstream) return upstream;
  return gitops::current_branch_upstream(ctx);
}

VntError end_failed(const ExecutionServices& services, OperationRecord& operation,
                    VntError error, std::optional<std::string> stored_text) {
  operation.status = OperationStatus::Failed;
  operation.redacted_error = stored_text ? std::move(*stored_text) : error.fmt_with_cause();
  operation.completed_at = services.now_text();
  if (auto written = journal::update_operation(services.journal, operation); !written)
    return written.error();
  return error;
}

VntError consumed_operation_error(std::string_view operation_id, OperationStatus status) {
  return operation_not_found_error(operation_id)
      .with_details(R"({"authorizationState":"consumed","operationId":)" +
                    json::quote(operation_id) + R"(,"operationStatus":)" +
                    json::quote(json::enum_text(status)) + "}");
}

namespace {

// `lease`: the one this call holds, taken here (`acquire_lease`) or handed over; none where
// the caller holds it.
Result<OperationRecord> execute_claimed(const ExecutionServices& services,
                                        const git::GitContext& ctx,
                                        std::string_view repository_id,
                                        const ExecuteOperationRequest& request, bool direct,
                                        bool acquire_lease, std::optional<RepositoryLease> lease,
                                        git::ReadSharing* planned_in) {
  const std::string& id = request.operation_id;
  VNT_TRY(std::optional<OperationRecord> loaded, journal::get_operation(services.journal, id));
  if (!loaded) return operation_not_found_error(id);
  if (loaded->repository_id != repository_id)
    return invalid_request_error("operation " + id + " does not belong to repository " +
                                 std::string(repository_id));

  // Taken before the claim: a busy repository must not consume a confirmed plan.
  if (acquire_lease) {
    VNT_TRY(RepositoryLease held, services.acquire_repository_lease(repository_id));
    lease.emplace(std::move(held));
  }

  const std::string claimed_at = services.now_text();
  VNT_TRY(journal::ExecutionClaim claim,
          journal::claim_for_execution(services.journal, id, claimed_at));
  switch (claim.kind) {
    case journal::ExecutionClaim::Kind::NotFound: return operation_not_found_error(id);
    case journal::ExecutionClaim::Kind::InStatus:
      return consumed_operation_error(id, claim.status.value_or(OperationStatus::Requested));
    case journal::ExecutionClaim::Kind::Claimed: break;
  }
  OperationRecord record = std::move(*loaded);
  record.status = OperationStatus::Ready;
  record.started_at = claimed_at;
  std::optional<IndexSettle> settle;
  Result<OperationRecord> ran = [&] {
    // Ends, success or failure, while the lease (this call's or the caller's) is still held.
    // The state before the steps, which the execution reads anyway, is the one the outside
    // changes are recorded against.
    flight::OwnWorkScope own_work(services.recorder(), ctx, std::string(repository_id),
                                  "an operation", flight::OwnWorkScope::StateBeforeFollows{});
    return authorize_and_run(services, ctx, repository_id, request, direct, std::move(record),
                             own_work, lease ? &settle : nullptr, planned_in);
  }();
  // This call's lease passes to what the operation, or one before it, left for later.
  if (lease && settle)
    start_index_settle(services, ctx, repository_id, id, std::move(*settle), std::move(*lease));
  else if (lease)
    services.deferred.resume(std::move(*lease));
  return ran;
}

}  // namespace

Result<OperationRecord> execute_operation(const ExecutionServices& services,
                                          const git::GitContext& ctx,
                                          std::string_view repository_id,
                                          const ExecuteOperationRequest& request, bool direct,
                                          bool acquire_lease) {
  return execute_claimed(services, ctx, repository_id, request, direct, acquire_lease,
                         std::nullopt, nullptr);
}

Result<OperationRecord> execute_operation(const ExecutionServices& services,
                                          const git::GitContext& ctx,
                                          std::string_view repository_id,
                                          const ExecuteOperationRequest& request, bool direct,
                                          JustPlanned planned) {
  return execute_claimed(services, ctx, repository_id, request, direct, /*acquire_lease=*/false,
                         std::move(planned.lease), planned.reading);
}

}  // namespace vnt::orchestrator::exec
