// This test program started again as a separate process that runs one test of it in a given
// role: for work that must happen in a process of its own (a second holder of a lock, a back
// end killed with kill -9). The program is executed afresh, never forked from a test process
// whose other threads and locks a copy would inherit half-way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vnt::testing {

// Runs only the tests of `filter`, told its `role` and `folder` through its environment
// (`helper_role`); its standard output goes to /dev/null. Killed when it goes unless waited for.
class HelperProcess {
 public:
  HelperProcess(std::string_view filter, std::string_view role, const std::filesystem::path& folder);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // How it ended, once waited for: its exit code, or the signal that ended it.
  struct Ending {
    std::optional<int> code;
    std::optional<int> signal;
  };
  Ending wait();
  // Waits for it; its exit code, -1 when a signal ended it.
  int exit_code();

 private:
  int pid_ = -1;
  std::optional<Ending> ending_;
};

// In a helper process: its role and folder; none in the test program itself.
std::optional<std::pair<std::string, std::filesystem::path>> helper_role();
// Ends a helper process with `code`, output flushed, without running anything else.
[[noreturn]] void end_helper(int code);

}  // namespace vnt::testing
