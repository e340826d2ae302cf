// What the families' step arms share. Each family declares its own arms in its folder's
// header.
#pragma once

#include <string>
#include <vector>

#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator::commands {

// The one step without input, cancelling as `cancellation` says.
std::vector<CommandStep> one_step(std::vector<std::string> argv, std::string label,
                                  CancellationBehavior cancellation);

}  // namespace vnt::orchestrator::commands
