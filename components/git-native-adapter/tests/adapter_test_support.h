// Helpers every group of the adapter's tests shares, defined once so that the test files
// compile together: the Git program, contexts for a folder, a fixture repository or a
// stand-in, and Git's one-line answers without their line end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git::testing {

// The git program on PATH, as an absolute path.
inline std::filesystem::path git_program() {
  static const std::filesystem::path found = [] {
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      std::filesystem::path candidate = std::filesystem::path(dir) / "git";
      if (!dir.empty() && std::filesystem::exists(candidate)) return candidate;
    }
    return std::filesystem::path("/usr/bin/git");
  }();
  return found;
}

inline GitContext context_for(const std::filesystem::path& folder) {
  return {git_program(), folder, false};
}

inline GitContext context_for(const vnt::testing::GitRepo& repo) {
  return context_for(repo.root());
}

inline GitContext context_for(const vnt::testing::FakeGit& fake) {
  return {fake.program(), std::filesystem::temp_directory_path(), false};
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vnt::git::testing
