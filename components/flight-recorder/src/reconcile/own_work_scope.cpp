#include <utility>

#include "vantorel/flight-recorder/recorder.h"
#include "vantorel/log/log.h"

namespace vnt::flight {

OwnWorkScope::OwnWorkScope(const FlightRecorder* recorder, const git::GitContext& ctx,
                           std::string repository_id, std::string_view what)
    : OwnWorkScope(recorder, ctx, std::move(repository_id), what, StateBeforeFollows{}) {
  reconcile_outside_changes(nullptr);
}

OwnWorkScope::OwnWorkScope(const FlightRecorder* recorder, const git::GitContext& ctx,
                           std::string repository_id, std::string_view what, StateBeforeFollows)
    : recorder_(recorder), ctx_(ctx), repository_id_(std::move(repository_id)), what_(what) {
  if (recorder_) recorder_->begin_own_work(repository_id_);
}

bool OwnWorkScope::compares_outside_changes() const {
  return recorder_ && recorder_->has_baseline(repository_id_);
}

void OwnWorkScope::began_in(const Result<RepositoryStateSnapshot>& before) {
  reconcile_outside_changes(before ? &*before : nullptr);
}

void OwnWorkScope::reconcile_outside_changes(const RepositoryStateSnapshot* now) {
  if (!recorder_ || outside_changes_recorded_) return;
  outside_changes_recorded_ = true;
  // The work goes on: what could not be recorded is taken into the work's own baseline
  // at its end, as it would be without this step.
  if (auto reconciled = recorder_->reconcile_before_own_work(ctx_, repository_id_, now); !reconciled)
    log::warn("flight_recorder",
              "outside changes not recorded before " + what_ + ": " +
                  reconciled.error().fmt_display(),
              {{"repository", repository_id_}});
}

OwnWorkScope::~OwnWorkScope() {
  if (!recorder_) return;
  // Work that never reached its first write leaves only outside changes behind.
  reconcile_outside_changes(nullptr);
  if (auto ended = recorder_->end_own_work(ctx_, repository_id_, std::move(ended_)); !ended)
    log::warn("flight_recorder",
              "flight baseline not refreshed after " + what_ +
                  "; its changes may be reported as outside work: " + ended.error().fmt_display(),
              {{"repository", repository_id_}});
}

}  // namespace vnt::flight
