// Shared helpers of the git-engine tests: contexts, trees built straight into the object
// store, scripted stand-ins for git, and a hand-moved clock.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "vantorel/git-engine/git-engine.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::engine::testing {

inline GitRepoContext context_for(const vnt::testing::GitRepo& repo) {
  return {"git", repo.root(), false};
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline std::string blob(const vnt::testing::GitRepo& repo, std::string_view contents) {
  return trimmed(repo.git({"hash-object", "-w", "--stdin"}, contents));
}

// A tree of `count` files named with `prefix` and a five-digit number, in name order.
inline std::string flat_tree(const vnt::testing::GitRepo& repo, std::size_t count,
                             std::string_view prefix = "f") {
  const std::string id = blob(repo, "x\n");
  std::string input;
  char name[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%05zu", i);
    input += "100644 blob " + id + "\t" + std::string(prefix) + name + "\n";
  }
  return trimmed(repo.git({"mktree"}, input));
}

// A stand-in for git that writes `output` (any bytes) to standard output and then runs the
// shell commands of `after` (for example "sleep 600" to keep the pipe open, or "exit 3").
class ScriptedGit {
 public:
  explicit ScriptedGit(std::string_view output, std::string_view after = "") {
    vnt::testing::write_file(dir_ / "out", output);
    vnt::testing::write_file(dir_ / "git", "#!/bin/sh\ncat '" + (dir_ / "out").string() + "'\n" +
                                               std::string(after) + "\n");
    ::chmod((dir_ / "git").c_str(), 0755);
  }
  // A script that runs the real git with its arguments first.
  static ScriptedGit wrapping_real_git(std::string_view after) {
    return ScriptedGit(Wrap{}, after);
  }
  // A script that runs the real git for everything but ls-tree, which prints `output`.
  static ScriptedGit listing_only(std::string_view output) { return ScriptedGit(Listing{}, output); }
  // A script that runs the real git for everything; ls-tree then exits with `code`.
  static ScriptedGit listing_exiting(int code) { return ScriptedGit(ListingExit{}, code); }
  GitRepoContext context(const std::filesystem::path& dir) const { return {dir_ / "git", dir, false}; }

 private:
  struct Wrap {};
  struct Listing {};
  struct ListingExit {};
  ScriptedGit(ListingExit, int code) {
    vnt::testing::write_file(dir_ / "git", "#!/bin/sh\nif [ \"$1\" = ls-tree ]; then git \"$@\"; exit " +
                                               std::to_string(code) + "; fi\nexec git \"$@\"\n");
    ::chmod((dir_ / "git").c_str(), 0755);
  }
  ScriptedGit(Listing, std::string_view output) {
    vnt::testing::write_file(dir_ / "out", output);
    vnt::testing::write_file(dir_ / "git", "#!/bin/sh\nif [ \"$1\" = ls-tree ]; then cat '" +
                                               (dir_ / "out").string() +
                                               "'; exit 0; fi\nexec git \"$@\"\n");
    ::chmod((dir_ / "git").c_str(), 0755);
  }
  ScriptedGit(Wrap, std::string_view after) {
    vnt::testing::write_file(dir_ / "git", "#!/bin/sh\ngit \"$@\"\n" + std::string(after) + "\n");
    ::chmod((dir_ / "git").c_str(), 0755);
  }
  vnt::testing::TempDir dir_;
};

struct ManualClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  tree::MonotonicClock fn() {
    return [this] { return now; };
  }
  void advance(std::chrono::seconds by) { now += by; }
};

}  // namespace vnt::engine::testing
