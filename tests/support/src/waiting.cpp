/*
 * Polls a condition until it holds or time runs out, and uses that to wait for a process to end.
 */
#include <string>
#include <thread>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool process_ended(int pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  return eventually([&] {
    const std::string stat = read_file(stat_path);
    // The process name may contain ')', so the last one counts: "7 (a) b) Z 1" matches. Z is a
    // zombie, ended but not yet reaped.
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0);
  });
}

}  // namespace vnt::testing
