// The program's own work on one repository, as the flight recorder must know it: begun
// when made, ended when discarded. Ending it refreshes the recorder's baseline, so that
// the watcher's next reconciliation finds outside work only. Make it right after taking
// the repository's lease and let it go before the lease does.
#pragma once

#include <optional>
#include <string>

#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::orchestrator::exec {

class OwnWork {
 public:
  OwnWork(const std::optional<flight::FlightRecorder>& recorder, const git::GitContext& ctx,
          std::string repository_id);
  ~OwnWork();
  OwnWork(const OwnWork&) = delete;
  OwnWork& operator=(const OwnWork&) = delete;

 private:
  const std::optional<flight::FlightRecorder>& recorder_;
  git::GitContext ctx_;
  std::string repository_id_;
};

}  // namespace vnt::orchestrator::exec
