#include "vantorel/tasks/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <thread>

#include "vantorel/log/log.h"

namespace vnt::tasks {
namespace {

using namespace std::chrono_literals;

// Only a hang would take this long; no test expects to get near it.
constexpr auto kHang = 60s;

// A condition the test opens: tasks wait on it the way a command waits on a slow Git child.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True once `count` tasks are waiting; false only after the hang bound.
  bool wait_for_waiters(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// Polls a condition about the pool until it holds or a hang is plain.
bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + kHang;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(TaskPool, SixteenBlockedTasksDoNotDelayASeventeenth) {
  TaskPool pool(PoolOptions{.core_workers = 2});
  Gate slow_git;
  std::vector<std::future<void>> blocked;
  for (int i = 0; i < 16; ++i) blocked.push_back(pool.submit([&] { slow_git.wait(); }));
  ASSERT_TRUE(slow_git.wait_for_waiters(16));

  auto settings_get = pool.submit([] { return std::string("{\"theme\":\"dark\"}"); });
  ASSERT_EQ(settings_get.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(settings_get.get(), "{\"theme\":\"dark\"}");
  for (auto& f : blocked) EXPECT_EQ(f.wait_for(0s), std::future_status::timeout);

  slow_git.open();
  for (auto& f : blocked) EXPECT_EQ(f.wait_for(kHang), std::future_status::ready);
}

TEST(TaskPool, ABurstSubmittedAtOnceAllRunsTogether) {
  // No pause between submissions: workers that were just woken must not be counted twice.
  TaskPool pool(PoolOptions{.core_workers = 1});
  Gate gate;
  std::vector<std::future<void>> all;
  for (int i = 0; i < 24; ++i) all.push_back(pool.submit([&] { gate.wait(); }));
  EXPECT_TRUE(gate.wait_for_waiters(24));
  gate.open();
  for (auto& f : all) EXPECT_EQ(f.wait_for(kHang), std::future_status::ready);
}

TEST(TaskPool, AtTheWorkerLimitTasksWaitForAFreeWorker) {
  TaskPool pool(PoolOptions{.core_workers = 1, .max_workers = 3});
  Gate gate;
  std::vector<std::future<void>> blocked;
  for (int i = 0; i < 3; ++i) blocked.push_back(pool.submit([&] { gate.wait(); }));
  ASSERT_TRUE(gate.wait_for_waiters(3));
  std::atomic<bool> ran = false;
  auto waiting = pool.submit([&] { ran = true; });

  const PoolStats stats = pool.stats();
  EXPECT_EQ(stats.workers, 3u);
  EXPECT_EQ(stats.queued, 1u);
  EXPECT_FALSE(ran);

  gate.open();
  ASSERT_EQ(waiting.wait_for(kHang), std::future_status::ready);
  EXPECT_TRUE(ran);
}

TEST(TaskPool, ExtraWorkersRetireWhenIdleAndTheCoreStays) {
  TaskPool pool(PoolOptions{.core_workers = 2, .idle_retire_after = 20ms});
  Gate gate;
  std::vector<std::future<void>> blocked;
  for (int i = 0; i < 6; ++i) blocked.push_back(pool.submit([&] { gate.wait(); }));
  ASSERT_TRUE(gate.wait_for_waiters(6));
  EXPECT_EQ(pool.stats().workers, 6u);
  gate.open();

  EXPECT_TRUE(eventually([&] { return pool.stats().workers == 2; }));
  // The pool still grows after the extra workers have gone.
  Gate again;
  std::vector<std::future<void>> more;
  for (int i = 0; i < 4; ++i) more.push_back(pool.submit([&] { again.wait(); }));
  EXPECT_TRUE(again.wait_for_waiters(4));
  again.open();
  for (auto& f : more) EXPECT_EQ(f.wait_for(kHang), std::future_status::ready);
}

TEST(TaskPool, AThrowingTaskEndsOnlyItself) {
  log::CapturingSink capture;
  TaskPool pool(PoolOptions{.core_workers = 1, .max_workers = 1});
  ASSERT_TRUE(pool.spawn([] { throw std::runtime_error("index.lock exists"); }));
  ASSERT_TRUE(pool.spawn([] { throw 7; }));
  auto thrown = pool.submit([]() -> int { throw std::logic_error("bad request"); });
  auto after = pool.submit([] { return 42; });

  // One worker only: the last task ran on the worker that saw both exceptions.
  ASSERT_EQ(after.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(after.get(), 42);
  EXPECT_THROW(thrown.get(), std::logic_error);
  const std::vector<log::Event> expected = {
      {log::Level::warn, "tasks", "task ended by an exception error=\"index.lock exists\""},
      {log::Level::warn, "tasks", "task ended by an exception of unknown type"},
  };
  EXPECT_EQ(capture.events("tasks"), expected);
}

TEST(TaskPool, TasksMayOwnWhatCannotBeCopied) {
  TaskPool pool;
  auto reply = std::make_unique<std::promise<std::string>>();
  auto answered = reply->get_future();
  ASSERT_TRUE(pool.spawn([reply = std::move(reply)] { reply->set_value("null"); }));
  ASSERT_EQ(answered.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(answered.get(), "null");
}

// Starts shutdown on its own thread, since it waits for the blocked tasks.
std::future<std::size_t> shut_down_async(TaskPool& pool, QueuedTasks queued) {
  return std::async(std::launch::async, [&pool, queued] { return pool.shutdown(queued); });
}

// Two workers held at a gate, three tasks queued behind them.
struct BlockedPool {
  TaskPool pool{PoolOptions{.core_workers = 2, .max_workers = 2}};
  Gate gate;
  std::atomic<int> queued_ran = 0;
  std::vector<std::future<void>> running;
  std::vector<std::future<void>> queued;

  BlockedPool() {
    for (int i = 0; i < 2; ++i) running.push_back(pool.submit([this] { gate.wait(); }));
    for (int i = 0; i < 3; ++i) queued.push_back(pool.submit([this] { ++queued_ran; }));
  }
  // Shutdown refuses new work as soon as it has begun.
  void wait_until_refusing() {
    ASSERT_TRUE(eventually([&] { return pool.stats().stopping; }));
    EXPECT_FALSE(pool.spawn([] {}));
  }
};

TEST(TaskPool, ShutdownRunsQueuedTasksAndWaitsForRunningOnes) {
  BlockedPool p;
  ASSERT_TRUE(p.gate.wait_for_waiters(2));
  auto stopped = shut_down_async(p.pool, QueuedTasks::run);
  p.wait_until_refusing();
  auto late = p.pool.submit([] { return 1; });
  EXPECT_THROW(late.get(), std::future_error);
  EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout);

  p.gate.open();
  ASSERT_EQ(stopped.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(stopped.get(), 0u);
  EXPECT_EQ(p.queued_ran, 3);
  EXPECT_EQ(p.pool.stats().workers, 0u);
}

TEST(TaskPool, ShutdownCanDropQueuedTasks) {
  BlockedPool p;
  ASSERT_TRUE(p.gate.wait_for_waiters(2));
  auto stopped = shut_down_async(p.pool, QueuedTasks::drop);
  p.wait_until_refusing();
  p.gate.open();
  ASSERT_EQ(stopped.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(stopped.get(), 3u);
  EXPECT_EQ(p.queued_ran, 0);
  for (auto& f : p.running) EXPECT_NO_THROW(f.get());
  for (auto& f : p.queued) {
    try {
      f.get();
      ADD_FAILURE() << "a dropped task ran";
    } catch (const std::future_error& e) {
      EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
  }
  // A second shutdown returns the first one's count without waiting on anything.
  EXPECT_EQ(p.pool.shutdown(QueuedTasks::run), 3u);
}

TEST(TaskPool, DestructionWaitsForEveryAcceptedTask) {
  std::atomic<int> ran = 0;
  {
    TaskPool pool(PoolOptions{.core_workers = 1, .max_workers = 1});
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool.spawn([&] { ++ran; }));
  }
  EXPECT_EQ(ran, 50);
}

TEST(TaskPool, ATaskMayDestroyItsOwnPool) {
  auto* pool = new TaskPool(PoolOptions{.core_workers = 1, .max_workers = 1});
  Gate both_queued;
  std::promise<void> destroyed;
  std::promise<void> queued_ran;
  ASSERT_TRUE(pool->spawn([&, pool] {
    both_queued.wait();
    delete pool;
    destroyed.set_value();
  }));
  ASSERT_TRUE(pool->spawn([&] { queued_ran.set_value(); }));
  both_queued.open();

  auto first = destroyed.get_future();
  auto second = queued_ran.get_future();
  EXPECT_EQ(first.wait_for(kHang), std::future_status::ready);
  // Destruction runs what was queued, also when a task of the pool asked for it.
  EXPECT_EQ(second.wait_for(kHang), std::future_status::ready);
}

}  // namespace
}  // namespace vnt::tasks
