// The entry points of the assistant's commit explanations: a new or saved explanation, and
// the saved one alone.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint ai_explain_commit;
extern const EntryPoint ai_load_saved_commit_report;

}  // namespace vnt::shell::entry
