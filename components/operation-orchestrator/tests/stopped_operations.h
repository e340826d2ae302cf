// Repositories in which Git has stopped half-way: a conflicted merge, rebase, cherry-pick,
// revert or mailbox apply, a bisect under way, and a stash applied with conflicts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vantorel/testing/testing.h"

namespace vnt::orchestrator::testing {

enum class Stopped { Merge, Rebase, CherryPick, Revert, Bisect, Am, StashApply };

inline const char* stopped_name(Stopped kind) {
  switch (kind) {
    case Stopped::Merge: return "merge";
    case Stopped::Rebase: return "rebase";
    case Stopped::CherryPick: return "cherry-pick";
    case Stopped::Revert: return "revert";
    case Stopped::Bisect: return "bisect";
    case Stopped::Am: return "am";
    case Stopped::StashApply: return "stash apply";
  }
  return "?";
}

// Runs a command that must stop with a failure, as a conflicting Git command does.
inline void expect_stop(const vnt::testing::GitRepo& repo, const std::vector<std::string>& args) {
  const auto result = repo.git_result(args);
  ASSERT_NE(result.exit_code, 0) << args.front() << " did not stop: " << result.out;
}

// Leaves `repo` (fresh) stopped in `kind`. Every conflict is on "f.txt"; the bisect has none.
inline void make_stopped(vnt::testing::GitRepo& repo, Stopped kind) {
  repo.commit("base", "f.txt", "base\n");
  repo.git({"branch", "side"});
  switch (kind) {
    case Stopped::Revert:
      repo.commit("two", "f.txt", "two\n");
      repo.commit("three", "f.txt", "three\n");
      expect_stop(repo, {"revert", "--no-edit", "HEAD~1"});
      return;
    case Stopped::Bisect:
      repo.commit("two", "g.txt", "two\n");
      repo.commit("three", "g.txt", "three\n");
      repo.git({"bisect", "start", "HEAD", "HEAD~2"});
      return;
    case Stopped::StashApply:
      repo.write("f.txt", "stashed\n");
      repo.git({"stash", "push", "-q"});
      repo.commit("main", "f.txt", "main\n");
      expect_stop(repo, {"stash", "apply"});
      return;
    default: break;
  }
  repo.commit("main", "f.txt", "main\n");
  repo.git({"checkout", "-q", "side"});
  repo.commit("side", "f.txt", "side\n");
  switch (kind) {
    case Stopped::Rebase: expect_stop(repo, {"rebase", "main"}); return;
    case Stopped::Am: {
      const std::string patch = repo.git({"format-patch", "-1", "--stdout", "side"});
      repo.git({"checkout", "-q", "main"});
      const auto result = repo.git_result({"am"}, patch);
      ASSERT_NE(result.exit_code, 0) << "am did not stop";
      return;
    }
    default: break;
  }
  repo.git({"checkout", "-q", "main"});
  if (kind == Stopped::Merge) expect_stop(repo, {"merge", "--no-edit", "side"});
  if (kind == Stopped::CherryPick) expect_stop(repo, {"cherry-pick", "side"});
}

}  // namespace vnt::orchestrator::testing
