#include "vantorel/tasks/side_by_side.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vnt::tasks {
namespace {

// The cores this process may run on (a process pinned to a few sees only those).
std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

TaskPool& parts_pool() {
  // Built on first use and never destroyed: parts may still be queued while the process ends,
  // and no global constructor runs at start-up.
  static TaskPool* pool = new TaskPool(PoolOptions{
      .core_workers = 0,
      .max_workers = std::max<std::size_t>(2, usable_cores()),
      .idle_retire_after = std::chrono::seconds(30)});
  return *pool;
}

}  // namespace vnt::tasks
