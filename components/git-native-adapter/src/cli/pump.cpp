#include "pump.h"

namespace vnt::git {

PumpOutcome pump_child(PosixChild& child, const PumpRequest& request) {
  process::PumpOutcome pumped = process::pump_child(child.process(), request);
  PumpOutcome outcome{pumped.end,       std::move(pumped.out),         std::move(pumped.err),
                      pumped.exit_code, pumped.term_signal,            std::move(pumped.write_error),
                      std::nullopt};
  if (pumped.end == PumpEnd::WaitFailed)
    outcome.wait_error = wait_failed_error(child.command_text(), pumped.wait_errno);
  return outcome;
}

}  // namespace vnt::git
