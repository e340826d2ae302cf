// Test helpers: temporary folders, a throw-away Git repository with fixed identities and
// dates, a process runner that keeps the exit code, and Result assertions.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-domain/error.h"

namespace vnt::testing {

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_code = -1;  // -1 when ended by a signal
  std::string out;
  std::string err;
};

// Runs argv[0] (searched on PATH) with the current environment plus `env` (a value of
// nullopt removes the variable). Never through a shell.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::filesystem::path& cwd = {},
                          const std::map<std::string, std::optional<std::string>>& env = {},
                          std::string_view input = {});

// Polls `condition` every few milliseconds until it holds or `limit` has passed; returns
// whether it held. The default limit is one only a hang reaches, not a speed expectation.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// True once process `pid` is gone or only a zombie waiting for its parent; waits at most as
// long as eventually() does.
bool process_ended(int pid);

void write_file(const std::filesystem::path& path, std::string_view contents);
std::string read_file(const std::filesystem::path& path);

// A fresh repository on branch "main" whose commits get reproducible ids: fixed author and
// committer, and a clock that moves one minute per commit (like Git's test_tick).
class GitRepo {
 public:
  // `args` go to `git init` (for example {"--bare"} or {"--object-format=sha256"}).
  explicit GitRepo(std::vector<std::string> init_args = {});
  // Adopts an existing folder (for example a clone or a linked worktree).
  static GitRepo adopt(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view rel) const { return root_ / rel; }

  // Runs git in the repository; fails the current test when git exits non-zero.
  std::string git(const std::vector<std::string>& args, std::string_view input = {}) const;
  // Runs git and returns the whole result without judging it.
  ProcessResult git_result(const std::vector<std::string>& args, std::string_view input = {}) const;

  void write(std::string_view rel, std::string_view contents) const;
  // Writes the file, stages it and commits; returns the new commit id.
  std::string commit(std::string_view message, std::string_view rel, std::string_view contents);
  // Commits what is staged (allowing an empty commit).
  std::string commit_staged(std::string_view message);
  std::string head() const;

  // The environment every git run of the fixture uses.
  std::map<std::string, std::optional<std::string>> env() const;

 private:
  GitRepo(std::filesystem::path root, bool);
  std::unique_ptr<TempDir> dir_;
  std::filesystem::path root_;
  int tick_ = 0;
};

// A commit on top of `parent` whose own parent object is then deleted, as in a repository
// that lost objects: the returned id resolves (`rev-parse --verify` names it), while every
// walk of its history fails. No ref is moved.
std::string unwalkable_commit(const GitRepo& repo, std::string_view parent);

::testing::AssertionResult is_ok(const VntError* error);

}  // namespace vnt::testing

// Asserts that a Result succeeded, printing the error's code and texts when it did not.
#define ASSERT_OK(result)                                                                   \
  ASSERT_TRUE(::vnt::testing::is_ok((result).has_value() ? nullptr : &(result).error()))
#define EXPECT_OK(result)                                                                   \
  EXPECT_TRUE(::vnt::testing::is_ok((result).has_value() ? nullptr : &(result).error()))

// ASSERT_OK and EXPECT_OK for a call, which they would otherwise evaluate twice.
#define ASSERT_CALL_OK(call)                     \
  if (auto&& vnt_call_result_ = (call); false) { \
  } else                                         \
    ASSERT_OK(vnt_call_result_)
#define EXPECT_CALL_OK(call)                     \
  if (auto&& vnt_call_result_ = (call); false) { \
  } else                                         \
    EXPECT_OK(vnt_call_result_)
