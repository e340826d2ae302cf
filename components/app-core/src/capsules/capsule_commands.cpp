// The capsule, checkpoint and flight-recorder commands of the core.
#include "vantorel/app-core/recovery.h"

#include <algorithm>
#include <string>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {
namespace {

constexpr std::uint32_t kMaxFlightEvents = 500;

}  // namespace

Result<checkpoint::CapsuleRecord> Recovery::capsule_create(std::string_view repository_id,
                                                           checkpoint::CapsuleType type,
                                                           std::string_view label) const {
  VNT_TRY_VOID(check_free_text_length("a capsule label", label));
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const checkpoint::CheckpointStore& checkpoints = orchestrator_->checkpoint_store();
  VNT_TRY(checkpoint::CapsuleRecord capsule,
          checkpoints.capture(resolved.context, repository_id, type, label,
                              checkpoint::CapsuleCreator::User, std::nullopt,
                              orchestrator_->checkpoint_retention_days()));
  // Verified before it is answered, so that "created" never claims more than the files show;
  // a check that cannot run leaves the capsule as the capture wrote it, unverified.
  if (auto verdict = checkpoints.verify_integrity(repository_id, capsule.id))
    capsule.integrity = *verdict;
  else
    log::warn("app_core", "capsule integrity check failed: " + verdict.error().fmt_display(),
              {{"capsule", capsule.id}});
  // The capsule is whole once its row exists; a missing timeline entry must not undo it.
  if (auto recorded = flight_recorder_.record_capsule_created(
          repository_id, {capsule.id, capsule.label, capsule.operation_id},
          flight::FlightInitiator::App);
      !recorded)
    log::warn("app_core", "flight recorder insert failed: " + recorded.error().fmt_display(),
              {{"capsule", capsule.id}});
  return capsule;
}

Result<std::vector<checkpoint::CapsuleRecord>> Recovery::capsule_list(
    std::string_view repository_id) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  return orchestrator_->checkpoint_store().list_capsules(repository_id);
}

Result<checkpoint::CapsuleRecord> Recovery::capsule_set_pinned(std::string_view repository_id,
                                                               std::string_view capsule_id,
                                                               bool pinned) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  const checkpoint::CheckpointStore& checkpoints = orchestrator_->checkpoint_store();
  auto set = checkpoints.set_pinned(repository_id, capsule_id, pinned);
  // The store refuses an update that changed no row; whether the capsule exists is decided
  // by the read below, so that both ways of missing it give the same answer.
  if (!set && set.error().code != "VNT-OPERATION-0002") return std::move(set).error();
  VNT_TRY(auto capsule, checkpoints.get_capsule(repository_id, capsule_id));
  if (!capsule)
    return invalid_request_error("unknown capsule \"" + std::string(capsule_id) + "\"");
  return std::move(*capsule);
}

Result<std::vector<checkpoint::CheckpointSummary>> Recovery::checkpoint_list(
    std::string_view repository_id) const {
  return orchestrator_->checkpoint_store().list_checkpoints(repository_id);
}

Result<std::vector<flight::FlightEvent>> Recovery::flight_list(std::string_view repository_id,
                                                               std::uint32_t limit) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  return flight_recorder_.list_events(repository_id, std::clamp(limit, 1u, kMaxFlightEvents));
}

Result<FlightRecorderState> Recovery::flight_recorder_state(std::string_view repository_id) const {
  VNT_TRY_VOID(repository_workdir(repository_id));
  FlightRecorderState state;
  state.repository_id = std::string(repository_id);
  // A store that cannot answer means nothing is being recorded; that is the answer, not a
  // failure of the command.
  auto newest = flight_recorder_.list_events(repository_id, 1);
  if (newest) {
    state.recording = true;
    if (!newest->empty()) state.last_event_at = newest->front().timestamp;
    state.event_count = flight_recorder_.count_events(repository_id);
  }
  state.watching = watchers_->has_live_watcher(repository_id);
  state.watcher_starting = watchers_->is_starting(repository_id);
  state.watcher_error = watchers_->watcher_error(repository_id);
  return state;
}

}  // namespace vnt::core
