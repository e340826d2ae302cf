// One poll() loop on the calling thread that drains a child's standard output and error
// under their limits, feeds its standard input, and watches deadline and cancel flag.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "child.h"

namespace vnt::git {

using SteadyTime = std::chrono::steady_clock::time_point;

struct PumpRequest {
  // Bytes kept of each stream; the rest is read and dropped so the child never blocks.
  std::size_t stdout_keep = 0;
  std::size_t stderr_keep = 0;
  // Written to the child's standard input when it is piped, which is closed afterwards.
  std::string_view input;
  SteadyTime end;
  const std::atomic<bool>* cancel = nullptr;
  // When set, standard error goes here chunk by chunk (at most 8192 bytes each) instead of
  // being kept; it runs on the calling thread.
  std::function<void(std::string_view)> on_stderr;
  // The same for standard output.
  std::function<void(std::string_view)> on_stdout;
};

enum class PumpEnd { Exited, TimedOut, Cancelled, WaitFailed };

struct PumpOutcome {
  PumpEnd end = PumpEnd::Exited;
  std::string out;
  std::string err;
  // Absent when a signal ended the child.
  std::optional<int32_t> exit_code;
  // The signal that ended the child, when one did.
  std::optional<int32_t> term_signal;
  // Why the input could not be written completely.
  std::optional<std::string> write_error;
  // The runner's error for WaitFailed.
  std::optional<VntError> wait_error;
};

// Runs until the child has ended and its pipes are drained, the deadline passes or the
// cancel flag is set. On every path the child's process group is ended if still needed and
// the child reaped; output pipes that a left-behind grandchild holds open are abandoned
// shortly after the child itself ended.
PumpOutcome pump_child(PosixChild& child, const PumpRequest& request);

// The deadline as a point on the monotonic clock, saturating instead of overflowing.
SteadyTime deadline_from_now(Deadline deadline);

}  // namespace vnt::git
