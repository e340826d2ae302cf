// A stand-in for the git program: a shell script in a temporary folder that records how it
// was started and then behaves as told. Use it where a test must see the exact argv and
// environment the runner gives Git, or needs a child that misbehaves on purpose.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

// What the script does after recording its argv and environment, in this order. The texts
// are braced so that designated initializers may leave them out.
struct FakeGitBehaviour {
  // Starts `sleep 600 &` first, which keeps the script's output pipes open.
  bool background_sleep = false;
  // Copies all of its standard input to a file (see FakeGit::stdin_bytes); otherwise the
  // script never reads standard input.
  bool read_stdin = false;
  std::string stdout_text{};        // written to standard output as is
  std::size_t stdout_zero_bytes = 0;  // then this many zero bytes
  std::string stderr_text{};        // written to standard error as is
  double sleep_seconds = 0;         // sleeps in the foreground before exiting
  int exit_code = 0;
  // Ends itself with this signal (e.g. 9) instead of exiting, when not 0.
  int kill_self_signal = 0;
};

class FakeGit {
 public:
  explicit FakeGit(FakeGitBehaviour behaviour = {});

  // The script's path, to put into GitContext::git_executable.
  const std::filesystem::path& program() const { return program_; }
  // The arguments of the last start (program name not included); empty when never started.
  std::vector<std::string> argv() const;
  // The environment of the last start. The shell itself may add PWD.
  std::map<std::string, std::string> env() const;
  // What the last start read on standard input (read_stdin only).
  std::string stdin_bytes() const;
  // Whether the script was ever started.
  bool started() const;
  // The process id of the last start's `sleep 600 &` (background_sleep only), else 0.
  int background_pid() const;

 private:
  TempDir dir_;
  std::filesystem::path program_;
};

}  // namespace vnt::testing
