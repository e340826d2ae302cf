#include "vantorel/tasks/tasks.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vantorel/log/log.h"

namespace vnt::tasks {
namespace {

constexpr std::string_view kTarget = "tasks";

void run_guarded(Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log::warn(kTarget, "task ended by an exception", {{"error", e.what()}});
  } catch (...) {
    log::warn(kTarget, "task ended by an exception of unknown type");
  }
}

}  // namespace

struct TaskPool::State : std::enable_shared_from_this<TaskPool::State> {
  explicit State(PoolOptions given) : options(given) {
    options.max_workers = std::max({options.max_workers, options.core_workers, std::size_t{1}});
  }

  PoolOptions options;
  mutable std::mutex mutex;
  std::condition_variable work_ready;
  std::deque<Task> queue;
  // Thread objects of live workers; a retiring worker moves its own into `retired` for the
  // next spawn or the shutdown to join.
  std::unordered_map<std::uint64_t, std::thread> threads;
  std::vector<std::thread> retired;
  std::uint64_t next_id = 0;
  std::size_t alive = 0;
  std::size_t idle = 0;
  bool stopping = false;

  // Lock held. False when the system would not give us another thread.
  bool start_worker() {
    const std::uint64_t id = next_id++;
    try {
      // The worker keeps the state alive: a task that destroys the pool outlives it.
      threads.emplace(id, std::thread([self = shared_from_this(), id] { self->work(id); }));
    } catch (const std::system_error& e) {
      log::warn(kTarget, "could not start a worker thread", {{"error", e.what()}});
      return false;
    }
    ++alive;
    ++idle;  // it looks at the queue before it first waits
    return true;
  }

  // The worker counts as idle whenever it is not running a task, also before it first waits
  // and while it goes back for more, so that spawn does not start a thread it does not need.
  void work(std::uint64_t id) {
    std::unique_lock lock(mutex);
    for (;;) {
      while (queue.empty() && !stopping) {
        const bool elastic = alive > options.core_workers;
        bool timed_out = false;
        if (elastic) {
          timed_out = work_ready.wait_for(lock, options.idle_retire_after) == std::cv_status::timeout;
        } else {
          work_ready.wait(lock);
        }
        if (timed_out && queue.empty() && !stopping && alive > options.core_workers) {
          auto self = threads.extract(id);
          retired.push_back(std::move(self.mapped()));
          --idle;
          --alive;
          return;
        }
      }
      if (queue.empty()) break;  // stopping, and nothing left to run
      Task task = std::move(queue.front());
      queue.pop_front();
      --idle;
      lock.unlock();
      run_guarded(task);
      task = Task();  // whatever the task owned goes before the lock is taken again
      lock.lock();
      ++idle;
    }
    --idle;
    --alive;
  }
};

TaskPool::TaskPool(PoolOptions options) : state_(std::make_shared<State>(options)) {
  std::lock_guard lock(state_->mutex);
  // A core worker that cannot start now starts with the first task that finds none idle.
  for (std::size_t i = 0; i < state_->options.core_workers; ++i) {
    if (!state_->start_worker()) break;
  }
}

TaskPool::~TaskPool() { shutdown(QueuedTasks::run); }

bool TaskPool::spawn(Task task) {
  if (!task) return false;
  State& s = *state_;
  Task refused;
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(s.mutex);
    if (s.stopping) return false;
    s.queue.push_back(std::move(task));
    // Each idle worker takes one queued task before it waits again; start one more worker
    // when they cannot cover this one.
    if (s.idle >= s.queue.size()) {
      s.work_ready.notify_one();
    } else if (s.alive < s.options.max_workers && !s.start_worker() && s.alive == 0) {
      refused = std::move(s.queue.back());
      s.queue.pop_back();
    }
    finished.swap(s.retired);
  }
  for (std::thread& thread : finished) thread.join();
  return !refused;
}

std::size_t TaskPool::shutdown(QueuedTasks queued) {
  std::call_once(shutdown_once_, [&] {
    State& s = *state_;
    std::deque<Task> dropped;
    {
      std::lock_guard lock(s.mutex);
      s.stopping = true;
      if (queued == QueuedTasks::drop) dropped.swap(s.queue);
      s.work_ready.notify_all();
    }
    dropped_ = dropped.size();
    dropped.clear();

    // Stopping freezes the set of threads: nothing starts and nothing retires any more.
    std::vector<std::thread> all;
    {
      std::lock_guard lock(s.mutex);
      for (auto& [id, thread] : s.threads) all.push_back(std::move(thread));
      for (std::thread& thread : s.retired) all.push_back(std::move(thread));
      s.threads.clear();
      s.retired.clear();
    }
    for (std::thread& thread : all) {
      // A task that shuts down its own pool cannot wait for itself; its worker ends on its own
      // once the task returns and the queue is empty.
      if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        continue;
      }
      thread.join();
    }
  });
  return dropped_;
}

PoolStats TaskPool::stats() const {
  std::lock_guard lock(state_->mutex);
  return PoolStats{state_->alive, state_->idle, state_->queue.size(), state_->stopping};
}

}  // namespace vnt::tasks
