// The adapter's side of the platform's poll() loop: the same request, and an outcome whose
// failed wait carries the adapter's error.
#pragma once

#include <optional>
#include <string>

#include "child.h"
#include "vantorel/process/process.h"

namespace vnt::git {

using process::PumpEnd;
using process::PumpRequest;
using process::SteadyTime;

struct PumpOutcome : process::PumpOutcome {
  // The runner's error for WaitFailed.
  std::optional<VntError> wait_error;
};

// process::pump_child on the adapter's child.
PumpOutcome pump_child(PosixChild& child, const PumpRequest& request);

// The deadline as a point on the monotonic clock, saturating instead of overflowing.
inline SteadyTime deadline_from_now(Deadline deadline) {
  return process::deadline_from_now(deadline);
}

}  // namespace vnt::git
