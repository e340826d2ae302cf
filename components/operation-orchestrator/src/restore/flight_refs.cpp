// The ref-only restore of a flight event without a checkpoint: refs the event saw before it
// and that are gone now come back at that id; nothing that exists now is moved.
#include <string>
#include <utility>

#include "restore/restore_record.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/services.h"
#include "vantorel/operation-orchestrator/restore.h"

namespace vnt::orchestrator::restore {
namespace {

constexpr std::string_view kBranchPrefix = "refs/heads/";
constexpr std::string_view kBoundaryNote =
    "Boundary: only branch/ref pointers were restored. This flight event captured no index, "
    "staged, or working-tree content: files on disk are untouched.";

// The Git arguments that recreate the ref, or none when the event's values are not safe to
// hand to Git (the event row is outside input like a capsule).
std::optional<std::vector<std::string>> recreate_args(const std::string& ref,
                                                      const std::string& id,
                                                      const std::string& reason) {
  if (!ref.starts_with("refs/") || !gitops::validate_git_argument(ref, "reference") ||
      !git::is_full_object_id(id))
    return std::nullopt;
  // The empty old value makes Git itself refuse when the ref exists by then; `branch`
  // without --force refuses the same way.
  if (!ref.starts_with(kBranchPrefix))
    return std::vector<std::string>{"update-ref", "-m", reason, ref, id, ""};
  const std::string branch = ref.substr(kBranchPrefix.size());
  if (branch.empty() || !gitops::validate_git_argument(branch, "branch name")) return std::nullopt;
  return std::vector<std::string>{"branch", branch, id};
}

}  // namespace

Result<OperationRecord> restore_refs_from_flight_event(const ExecutionServices& services,
                                                       const git::GitContext& ctx,
                                                       const RestoreRequest& request,
                                                       const flight::FlightEvent& event) {
  const std::string& repository_id = request.repository_id;
  VNT_TRY(RepositoryLease lease, services.acquire_repository_lease(repository_id));
  const flight::OwnWorkScope own_work(services.recorder(), ctx, repository_id, "a restore");
  OperationRecord operation = detail::new_restore_operation(repository_id);
  operation.intent = "Restore from flight event: " + event.title;
  operation.input_parameters["flightEventId"] = request.flight_event_id.value_or("");
  VNT_TRY_VOID(journal::record_operation(services.journal, operation, std::nullopt));

  auto fresh = services.checkpoints.capture(
      ctx, repository_id, checkpoint::CapsuleType::LightCheckpoint, "pre-restore " + operation.id,
      checkpoint::CapsuleCreator::Operation, operation.id,
      services.retention_days);
  if (!fresh) return detail::end_after_failure(services, operation, fresh.error(), false);
  operation.checkpoint_id = fresh->id;

  std::uint32_t recreated = 0;
  std::vector<std::string> untouched;
  std::vector<std::string> failed;
  const std::string reason = "vantorel: restore from flight event " + event.id;
  for (const RefMovement& movement : event.ref_movements) {
    if (!movement.before) continue;
    const auto args = recreate_args(movement.ref, *movement.before, reason);
    const std::string failure = movement.ref + " could not be recreated (tip object may be gone)";
    if (!args) {
      failed.push_back(failure);
      continue;
    }
    // Each ref is its own question: one that cannot be read is reported, the others go on.
    auto existing = gitops::rev_parse_verify(ctx, movement.ref);
    if (!existing) {
      failed.push_back(movement.ref + " could not be read: " + existing.error().what_happened);
      continue;
    }
    if (*existing) {
      untouched.push_back(movement.ref + " already exists: left untouched");
      continue;
    }
    auto ran = git::ops::run_write(ctx, *args);
    if (!ran || ran->exit_code != 0) {
      failed.push_back(failure);
      continue;
    }
    ++recreated;
    operation.affected_refs.push_back({movement.ref, std::nullopt, *movement.before});
  }
  push_completed_step(operation, "restore-refs", std::to_string(recreated) + " ref(s) recreated");
  operation.validation_results.push_back({std::string(kBoundaryNote), true});
  for (const std::string& text : untouched) operation.validation_results.push_back({text, true});
  for (const std::string& text : failed) operation.validation_results.push_back({text, false});
  if (failed.empty()) {
    operation.status = OperationStatus::Succeeded;
  } else {
    operation.status = OperationStatus::RequiresIntervention;
    operation.redacted_error = detail::joined_texts(failed);
  }
  return detail::finish_restore(services, std::move(operation));
}

}  // namespace vnt::orchestrator::restore
