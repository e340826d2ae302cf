// Helpers of the status, worktree, submodule and stash tests: a private temporary folder and
// a recording stand-in for git, beside the shared contexts (adapter_test_support.h).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "adapter_test_support.h"
#include "cli/cli.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::git::status_testing {

namespace fs = std::filesystem;

using testing::context_for;
using testing::git_program;
using testing::trimmed;

// Stops `repo` in a merge with a content conflict on f.txt, from a fresh repository.
inline void make_merge_conflict(vnt::testing::GitRepo& repo) {
  repo.commit("base", "f.txt", "base\n");
  repo.git({"switch", "-q", "-c", "other"});
  repo.commit("other", "f.txt", "other\n");
  repo.git({"switch", "-q", "main"});
  repo.commit("main", "f.txt", "main\n");
  EXPECT_NE(repo.git_result({"merge", "-q", "other"}).exit_code, 0);
}

// Points TMPDIR (where index snapshots go) at a private folder for the life of the object.
class PrivateTmpdir {
 public:
  // Entries left in the folder whose names start with `prefix`.
  std::vector<std::string> leftovers(std::string_view prefix = "vantorel-index-snapshot-") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
  }

 private:
  vnt::testing::TempDir dir_;
  vnt::testing::ScopedEnv tmpdir_{"TMPDIR", dir_.path().c_str()};
};

// A shell script standing in for git: logs "<GIT_OPTIONAL_LOCKS>|<cwd>|<args>" per run,
// runs the commands given for matching arguments first (they may exit on their own), then
// the real git.
// Named apart from vnt::testing::FakeGit, which other test files of the program use.
class RecordingGit {
 public:
  // `commands` run first when "$*" matches the shell `case` pattern `pattern`.
  explicit RecordingGit(const std::string& pattern = "", const std::string& commands = "") {
    std::string script = "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$GIT_OPTIONAL_LOCKS\" \"$(pwd)\" "
                         "\"$*\" >> '" + log_path().string() + "'\n";
    if (!pattern.empty()) {
      script += "case \"$*\" in\n  " + pattern + ")\n" + commands + "\n  ;;\nesac\n";
    }
    script += "exec '" + git_program().string() + "' \"$@\"\n";
    vnt::testing::write_file(program(), script);
    fs::permissions(program(), fs::perms::owner_all);
  }

  fs::path program() const { return dir_ / "git"; }
  fs::path log_path() const { return dir_ / "runs.log"; }
  GitContext context(const fs::path& folder) const { return {program(), folder, false}; }

  // The logged runs whose arguments start with `prefix`.
  std::vector<std::string> runs(std::string_view prefix = "") const {
    std::vector<std::string> lines;
    std::istringstream log(vnt::testing::read_file(log_path()));
    std::string line;
    while (std::getline(log, line)) {
      std::size_t second = line.find('|', line.find('|') + 1);
      if (std::string_view(line).substr(second + 1).starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }

 private:
  vnt::testing::TempDir dir_;
};

}  // namespace vnt::git::status_testing
