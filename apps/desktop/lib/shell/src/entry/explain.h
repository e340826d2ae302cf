// The entry points of the assistant's commit explanations: a new or saved explanation, and
// the saved one alone.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void ai_explain_commit(const ShellState& state, CommandInvocation& call);
void ai_load_saved_commit_report(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
