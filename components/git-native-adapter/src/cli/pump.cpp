/*
 * Hands the child to the platform's poll loop and turns a failed wait's errno into an error naming
 * the command.
 */
#include "pump.h"

namespace vnt::git {

PumpOutcome pump_child(PosixChild& child, const PumpRequest& request) {
  PumpOutcome outcome{process::pump_child(child.process(), request), std::nullopt};
  if (outcome.end == PumpEnd::WaitFailed)
    outcome.wait_error = wait_failed_error(child.command_text(), outcome.wait_errno);
  return outcome;
}

}  // namespace vnt::git
