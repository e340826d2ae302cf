/*
 * Checks which thread runs a part, how often it runs, and what becomes of it when its handle is
 * read, dropped or never read. Most tests use a pool of one worker, so that a single blocked task
 * stalls the queue and the outcome does not depend on timing. Parts are started on such a pool,
 * then read with get() or dropped, and flags or counters captured by reference show what ran.
 */
#include "vantorel/tasks/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vnt::tasks {
namespace {

// Holds the pool's one worker until opened, so that every later part waits in the queue.
class Blocker {
 public:
  explicit Blocker(TaskPool& pool) {
    (void)pool.spawn(Task([this] {
      std::unique_lock lock(mutex_);
      started_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }));
    // Returns only once the worker is inside the task. If the worker was faster, started_ is
    // already true and the wait ends at once.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
  }
  ~Blocker() { open(); }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool open_ = false;
};

PoolOptions one_worker() { return PoolOptions{.core_workers = 1, .max_workers = 1}; }

TEST(SideBySide, APartNoWorkerTookRunsOnTheThreadThatWaitsForIt) {
  TaskPool pool(one_worker());
  // Declared after the pool, so it is destroyed first: the worker must be released before the
  // pool's destructor joins it.
  Blocker busy(pool);
  std::thread::id ran_on;
  Part<int> part = side_by_side(
      [&] {
        ran_on = std::this_thread::get_id();
        return 7;
      },
      pool);
  EXPECT_EQ(part.get(), 7);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(part.valid());
}

// Parts that start parts and wait for them, deeper than the pool has workers: every wait
// finds its part either running or still queued (and runs it), so none can hang.
int nested(TaskPool& pool, int depth) {
  // Each level gives 1 + 2 * the level below: 0, 1, 3, 7 and so on, which is 255 at depth 8.
  if (depth == 0) return 0;
  Part<int> left = side_by_side([&pool, depth] { return nested(pool, depth - 1); }, pool);
  Part<int> right = side_by_side([&pool, depth] { return nested(pool, depth - 1); }, pool);
  return 1 + left.get() + right.get();
}

TEST(SideBySide, PartsNestedDeeperThanThePoolAllEnd) {
  TaskPool pool(PoolOptions{.core_workers = 0, .max_workers = 2});
  EXPECT_EQ(nested(pool, 8), 255);
}

TEST(SideBySide, AHandleDroppedBeforeAnyWorkerTookItsPartNeverRunsIt) {
  TaskPool pool(one_worker());
  std::atomic<bool> ran = false;
  {
    Blocker busy(pool);
    // Declared after the blocker, so the handle goes while the worker is still held.
    Part<int> part = side_by_side(
        [&ran] {
          ran = true;
          return 1;
        },
        pool);
  }
  // Joins the worker, so nothing can set the flag after it is checked.
  pool.shutdown();
  EXPECT_FALSE(ran);
}

TEST(SideBySide, AHandleDroppedWhileItsPartRunsWaitsForItsEnd) {
  TaskPool pool(one_worker());
  std::atomic<bool> started = false, ended = false;
  {
    Part<int> part = side_by_side(
        [&] {
          started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          ended = true;
          return 1;
        },
        pool);
    while (!started) std::this_thread::yield();
  }
  // Set 50 ms after `started`, so it holds here only if dropping the handle waited.
  EXPECT_TRUE(ended);
}

TEST(SideBySide, AnExceptionReachesTheWaiter) {
  TaskPool pool(one_worker());
  Part<int> part = side_by_side([]() -> int { throw std::runtime_error("broken"); }, pool);
  EXPECT_THROW((void)part.get(), std::runtime_error);
}

TEST(SideBySide, ASharedPartRunsOnceForEveryReader) {
  TaskPool pool(PoolOptions{.core_workers = 0, .max_workers = 4});
  std::atomic<int> runs = 0;
  SharedPart<std::string> shared = shared_side_by_side(
      [&runs] {
        ++runs;
        return std::string("tree");
      },
      pool);
  Part<std::string> reader = side_by_side([shared] { return shared.get() + "!"; }, pool);
  EXPECT_EQ(shared.get(), "tree");
  EXPECT_EQ(reader.get(), "tree!");
  EXPECT_EQ(runs, 1);
}

TEST(SideBySide, ADeferredPartRunsOnlyWhenReadAndThenOnce) {
  std::atomic<int> runs = 0;
  // Returns the count itself, so a second run would show up as 2.
  SharedPart<int> deferred = shared_deferred([&runs] { return ++runs; });
  EXPECT_FALSE(deferred.started());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(deferred.get(), 1);
  EXPECT_TRUE(deferred.started());
  EXPECT_EQ(deferred.get(), 1);
  EXPECT_EQ(runs, 1);
  SharedPart<int> unread = shared_deferred([&runs] { return ++runs; });
  unread = {};
  EXPECT_EQ(runs, 1);
}

TEST(SideBySide, APoolThatRefusesLeavesThePartToTheWaiter) {
  TaskPool pool(one_worker());
  // From here spawn returns false, so no worker can take the part.
  pool.shutdown();
  Part<int> part = side_by_side([] { return 3; }, pool);
  EXPECT_EQ(part.get(), 3);
}

}  // namespace
}  // namespace vnt::tasks
