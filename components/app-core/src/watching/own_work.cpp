/*
 * Brackets a piece of work between the recorder's begin_own_work and end_own_work, so that the end
 * is reported on early returns and exceptions too.
 */
#include "own_work.h"

#include <utility>

#include "vantorel/log/log.h"

namespace vnt::core {

OwnWorkScope::OwnWorkScope(const flight::FlightRecorder& recorder, git::GitContext ctx,
                           std::string repository_id, std::string_view what)
    : recorder_(recorder),
      ctx_(std::move(ctx)),
      repository_id_(std::move(repository_id)),
      what_(what) {
  // Reads the member, because the `repository_id` parameter has already been moved from.
  recorder_.begin_own_work(repository_id_);
}

OwnWorkScope::~OwnWorkScope() {
  // A destructor has no way to return the error, so it goes to the log.
  if (auto ended = recorder_.end_own_work(ctx_, repository_id_); !ended)
    log::warn("app_core",
              "flight baseline not refreshed after " + what_ +
                  "; its changes may be reported as outside work: " + ended.error().fmt_display(),
              {{"repository", repository_id_}});
}

}  // namespace vnt::core
