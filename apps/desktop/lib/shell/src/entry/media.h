// The entry point of the media diff: the two versions of one changed file for display.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void diff_media(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
