// Helpers of the diff, partial-change and conflict tests: a context on a fixture repository,
// and a git wrapper that logs every run and can act before handing over to the real git.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/testing/testing.h"

namespace vnt {

// Errors compared in these tests print as their texts.
inline void PrintTo(const VntError& error, std::ostream* os) {
  *os << error.code << ": " << error.summary << " / " << error.what_happened;
}

}  // namespace vnt

namespace vnt::git::testing {

inline GitContext context_of(const vnt::testing::GitRepo& repo) {
  return GitContext{"git", repo.root(), false};
}

inline std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A shell script standing in for git: it appends "$*" to a log, runs `commands` when "$*"
// matches the shell `case` pattern `pattern`, then runs the real git (unless the commands
// exit first).
class LoggingGit {
 public:
  explicit LoggingGit(const std::string& pattern = "", const std::string& commands = "") {
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log().string() + "'\n";
    if (!pattern.empty())
      script += "case \"$*\" in\n  " + pattern + ")\n" + commands + "\n  ;;\nesac\n";
    script += "exec '" + real_git().string() + "' \"$@\"\n";
    vnt::testing::write_file(program(), script);
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }

  // The git found on PATH; the runner gives its child a cleared environment.
  static std::filesystem::path real_git() {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string dir; std::getline(path, dir, ':');)
      if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "git"))
        return std::filesystem::path(dir) / "git";
    return "/usr/bin/git";
  }

  std::filesystem::path program() const { return dir_ / "git"; }
  std::filesystem::path log() const { return dir_ / "runs.log"; }
  GitContext context(const vnt::testing::GitRepo& repo) const {
    return GitContext{program(), repo.root(), false};
  }

  // Logged argument lines (as the runner passed them) that contain `part`.
  std::vector<std::string> runs(const std::string& part = "") const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(log())) return out;
    std::istringstream in(vnt::testing::read_file(log()));
    for (std::string line; std::getline(in, line);)
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }

 private:
  vnt::testing::TempDir dir_;
};

}  // namespace vnt::git::testing
