// The asynchronous task runtime: an elastic pool of worker threads for work that may block for
// a long time (a Git child, the network, the database) next to work that must stay quick.
#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vnt::tasks {

// A move-only unit of work, so that a task may own what cannot be copied (a one-shot reply).
class Task {
 public:
  Task() = default;
  template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task> &&
                                          std::is_invocable_r_v<void, std::decay_t<F>&>,
                                      int> = 0>
  Task(F&& body) : body_(std::make_unique<Body<std::decay_t<F>>>(std::forward<F>(body))) {}

  explicit operator bool() const noexcept { return body_ != nullptr; }
  void operator()() { body_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Body final : Base {
    explicit Body(F&& body) : f(std::move(body)) {}
    explicit Body(const F& body) : f(body) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Base> body_;
};

struct PoolOptions {
  // Workers that stay for the pool's whole life, idle or not.
  std::size_t core_workers = 2;
  // The most workers at once. A task submitted while every one of them is busy waits in the
  // queue for the first that becomes free.
  std::size_t max_workers = 256;
  // How long a worker beyond the core waits for work before it ends.
  std::chrono::milliseconds idle_retire_after = std::chrono::seconds(10);
};

struct PoolStats {
  std::size_t workers = 0;  // threads alive, busy or idle
  std::size_t idle = 0;     // of those, not running a task
  std::size_t queued = 0;   // tasks accepted and not yet started
  bool stopping = false;    // shutdown has begun: new tasks are refused
};

// What shutdown does with tasks that were accepted but have not started.
enum class QueuedTasks {
  run,   // every accepted task still runs before shutdown returns
  drop,  // they are destroyed unrun (the future of a submitted one then reports broken_promise)
};

// Runs each task on a worker thread. A task never waits behind a busy worker while fewer than
// `max_workers` exist: when no worker is idle, a new one starts, so tasks blocked for a long
// time cannot delay a short one. Tasks run in any order, several at once.
//
// A task that throws ends only itself: the exception is logged (target "tasks") and the worker
// carries on; the future of a submitted task carries the exception instead.
//
// Thread-safe. A task may shut down or destroy its own pool: every other worker is joined, and
// the calling one ends by itself once its task has returned.
class TaskPool {
 public:
  explicit TaskPool(PoolOptions options = {});
  // shutdown(QueuedTasks::run).
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task. False, and the task destroyed unrun, when shutdown has begun or no worker
  // thread could be started.
  bool spawn(Task task);

  // Queues the function and returns the future of its result. When the pool refuses it (see
  // spawn), the future reports std::future_errc::broken_promise.
  template <class F>
  auto submit(F&& function) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    std::packaged_task<R()> packaged(std::forward<F>(function));
    auto future = packaged.get_future();
    (void)spawn(Task(std::move(packaged)));
    return future;
  }

  // Refuses new tasks, runs or drops the queued ones as told, waits for the running ones and
  // joins every worker. Returns how many queued tasks were dropped. A second call only waits
  // for the first to finish.
  std::size_t shutdown(QueuedTasks queued = QueuedTasks::run);

  PoolStats stats() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::once_flag shutdown_once_;
  std::size_t dropped_ = 0;
};

}  // namespace vnt::tasks
