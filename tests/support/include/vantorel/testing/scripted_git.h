// A git program for tests that answers chosen argument lists with canned output and hands
// every other one to the real git on PATH, recording every start. Use it where a test must
// see each command a call ran (FakeGit keeps only the last), or where one step of a real
// operation must misbehave.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

struct ScriptedAnswer {
  std::vector<std::string> args;  // matched exactly, argument by argument
  std::string stdout_text;
  std::size_t stdout_zero_bytes = 0;  // written after stdout_text
  std::string stderr_text;
  int exit_code = 0;
};

class ScriptedGit {
 public:
  explicit ScriptedGit(const std::vector<ScriptedAnswer>& answers = {});

  // The script's path, to put into GitContext::git_executable.
  const std::filesystem::path& program() const { return program_; }
  // The arguments of every start, in the order the starts happened, exactly as received.
  std::vector<std::vector<std::string>> calls() const;
  // Forgets the starts recorded so far.
  void clear_calls() const;

 private:
  TempDir dir_;
  std::filesystem::path program_;
};

}  // namespace vnt::testing
