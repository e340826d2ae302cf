// A git program for tests that answers chosen command lines with canned output and hands
// every other one to the real git on PATH, so one step of a real operation can misbehave.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vantorel/testing/testing.h"

namespace vnt::git::testing {

struct ScriptedAnswer {
  std::string args;  // the arguments joined by single spaces, matched exactly
  std::string stdout_text;
  std::size_t stdout_zero_bytes = 0;  // written after stdout_text
  std::string stderr_text;
  int exit_code = 0;
};

class ScriptedGit {
 public:
  explicit ScriptedGit(const std::vector<ScriptedAnswer>& answers);
  const std::filesystem::path& program() const { return program_; }
  // Every command line the script saw, one per start, arguments joined by spaces.
  std::vector<std::string> calls() const;

 private:
  vnt::testing::TempDir dir_;
  std::filesystem::path program_;
};

}  // namespace vnt::git::testing
