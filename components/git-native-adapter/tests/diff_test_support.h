// Helpers of the diff, partial-change and conflict tests, on top of the status tests' fixture
// helpers (the git program, a context for a fixture repository, a recording stand-in for git).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "status_test_support.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt {

// Errors compared in these tests print as their texts.
inline void PrintTo(const VntError& error, std::ostream* os) {
  *os << error.code << ": " << error.summary << " / " << error.what_happened;
}

}  // namespace vnt

namespace vnt::git::testing {

using status_testing::RecordingGit;

inline GitContext context_of(const vnt::testing::GitRepo& repo) {
  return status_testing::context_for(repo);
}

// The arguments of the stand-in's logged runs that start with `prefix`.
inline std::vector<std::string> run_args(const RecordingGit& git, const std::string& prefix) {
  std::vector<std::string> args;
  for (const std::string& line : git.runs(prefix))
    args.push_back(line.substr(line.find('|', line.find('|') + 1) + 1));
  return args;
}

}  // namespace vnt::git::testing
