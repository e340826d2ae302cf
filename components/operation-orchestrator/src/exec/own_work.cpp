/*
 * Marks the span of the program's own work for the flight recorder, from construction to
 * destruction; without a recorder both do nothing.
 */
#include "exec/own_work.h"

#include <utility>

#include "vantorel/log/log.h"

namespace vnt::orchestrator::exec {

// The recorder is kept by reference and must outlive this object.
OwnWork::OwnWork(const std::optional<flight::FlightRecorder>& recorder,
                 const git::GitContext& ctx, std::string repository_id)
    : recorder_(recorder), ctx_(ctx), repository_id_(std::move(repository_id)) {
  if (recorder_) recorder_->begin_own_work(repository_id_);
}

OwnWork::~OwnWork() {
  if (!recorder_) return;
  // A destructor cannot return the error, so it is logged.
  if (auto ended = recorder_->end_own_work(ctx_, repository_id_); !ended)
    log::warn("operation_orchestrator::exec",
              "flight baseline not refreshed after an operation; its changes may be reported "
              "as outside work: " +
                  ended.error().fmt_display(),
              {{"repository", repository_id_}});
}

}  // namespace vnt::orchestrator::exec
