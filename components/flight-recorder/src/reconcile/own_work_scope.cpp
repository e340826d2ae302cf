#include <utility>

#include "vantorel/flight-recorder/recorder.h"
#include "vantorel/log/log.h"

namespace vnt::flight {

OwnWorkScope::OwnWorkScope(const FlightRecorder* recorder, const git::GitContext& ctx,
                           std::string repository_id, std::string_view what)
    : recorder_(recorder), ctx_(ctx), repository_id_(std::move(repository_id)), what_(what) {
  if (recorder_) recorder_->begin_own_work(repository_id_);
}

OwnWorkScope::~OwnWorkScope() {
  if (!recorder_) return;
  if (auto ended = recorder_->end_own_work(ctx_, repository_id_, std::move(ended_)); !ended)
    log::warn("flight_recorder",
              "flight baseline not refreshed after " + what_ +
                  "; its changes may be reported as outside work: " + ended.error().fmt_display(),
              {{"repository", repository_id_}});
}

}  // namespace vnt::flight
