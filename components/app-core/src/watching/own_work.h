// The program's own work on one repository, as the flight recorder must know it, for the
// core's writes that do not go through the executor (repairs, maintenance, bisect, the
// composer's staging, conflict resolution): while it lives, the watcher's reconciliations
// record nothing of that repository; when it goes, the recorder takes a fresh baseline, so
// that the next reconciliation finds outside work only. Make it once the repository's lease
// is held where the caller holds it; the caller announces the change.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {

class OwnWorkScope {
 public:
  // `what` names the work in the warning logged when the baseline cannot be taken (the
  // work may then be reported as outside work, never lost).
  OwnWorkScope(const flight::FlightRecorder& recorder, git::GitContext ctx,
               std::string repository_id, std::string_view what);
  ~OwnWorkScope();
  OwnWorkScope(const OwnWorkScope&) = delete;
  OwnWorkScope& operator=(const OwnWorkScope&) = delete;

 private:
  const flight::FlightRecorder& recorder_;
  git::GitContext ctx_;
  std::string repository_id_;
  std::string what_;
};

}  // namespace vnt::core
