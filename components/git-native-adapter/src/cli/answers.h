// What the typed queries share when they read an answer out of a run.
#pragma once

#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/cli.h"

namespace vnt::git::detail {

// Standard output as lossy UTF-8, trimmed of white space at both ends.
std::string trimmed_output(const GitOutput& out);

// VNT-GIT-RUNTIME-0003 for a run that ended with an exit which is no answer of Git's.
VntError unanswered_exit_error(const std::vector<std::string>& args, const GitOutput& out);

}  // namespace vnt::git::detail
