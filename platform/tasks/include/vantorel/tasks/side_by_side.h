// Parts of one call that run side by side: a read that starts several Git children which do
// not depend on each other hands each to a shared pool of workers, bounded by the number of
// cores, and waits for them where it needs their answers.
//
// Waiting never deadlocks, however deep parts start parts of their own: a part that no worker
// has taken yet is run by the thread that waits for it. A part may therefore hold references
// to the caller's stack: its handle, when destroyed, either keeps it from ever running (no
// worker took it yet) or waits for it to end.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "vantorel/tasks/tasks.h"

namespace vnt::tasks {

// The process's pool for the parts of a call: at most as many workers as there are cores,
// started on first use and retired when idle. Never shut down; thread-safe.
TaskPool& parts_pool();

namespace detail {

// The work of one part, run exactly once by whoever claims it first: a worker or the waiter.
template <class R>
struct PartWork {
  std::atomic<bool> claimed{false};
  std::packaged_task<R()> task;
  // True when this call claimed it (and ran it).
  bool run() {
    if (claimed.exchange(true, std::memory_order_acq_rel)) return false;
    task();
    return true;
  }
};

// What every handle of one part shares; the last one to go ends the part's life.
template <class R>
struct PartJoin {
  std::shared_ptr<PartWork<R>> work;
  std::shared_future<R> result;
  PartJoin() = default;
  PartJoin(const PartJoin&) = delete;
  PartJoin& operator=(const PartJoin&) = delete;
  ~PartJoin() {
    // Unclaimed: now no one runs it. Claimed: it is running, or has run; wait for its end.
    if (work && work->claimed.exchange(true, std::memory_order_acq_rel)) result.wait();
  }
  const R& get() const {
    (void)work->run();
    return result.get();
  }
};

template <class F>
using PartResult = std::invoke_result_t<std::decay_t<F>&>;

template <class F>
std::shared_ptr<PartJoin<PartResult<F>>> make_part(F&& function) {
  using R = PartResult<F>;
  auto join = std::make_shared<PartJoin<R>>();
  join->work = std::make_shared<PartWork<R>>();
  join->work->task = std::packaged_task<R()>(std::forward<F>(function));
  join->result = join->work->task.get_future().share();
  return join;
}

template <class F>
std::shared_ptr<PartJoin<PartResult<F>>> start_part(F&& function, TaskPool& pool) {
  auto join = make_part(std::forward<F>(function));
  // Refused (the pool stopping, no thread to be had): the waiter runs it.
  (void)pool.spawn(Task([work = join->work] { (void)work->run(); }));
  return join;
}

}  // namespace detail

// A part whose answer one caller takes. Move-only; an empty handle holds no part.
template <class R>
class Part {
 public:
  Part() = default;
  explicit Part(std::shared_ptr<detail::PartJoin<R>> join) : join_(std::move(join)) {}

  bool valid() const noexcept { return join_ != nullptr; }
  // Runs the part here when no worker has taken it yet, else waits for its end.
  void wait() const { (void)join_->get(); }
  // The part's answer (or its exception); the handle is empty afterwards.
  R get() {
    auto join = std::move(join_);
    (void)join->get();
    // The one handle: nothing else reads the value.
    return std::move(const_cast<R&>(join->result.get()));
  }

 private:
  std::shared_ptr<detail::PartJoin<R>> join_;
};

// A part whose answer several readers share (each sees the same value). Copyable; the part's
// life ends with the last copy.
template <class R>
class SharedPart {
 public:
  SharedPart() = default;
  explicit SharedPart(std::shared_ptr<detail::PartJoin<R>> join) : join_(std::move(join)) {}

  bool valid() const noexcept { return join_ != nullptr; }
  const R& get() const { return join_->get(); }
  // Whether the part has started (or ended): a deferred part starts only when first read.
  bool started() const noexcept {
    return join_->work->claimed.load(std::memory_order_acquire);
  }

 private:
  std::shared_ptr<detail::PartJoin<R>> join_;
};

// Starts `function` as a part on `pool`. Whatever it refers to must outlive the handle.
template <class F>
Part<detail::PartResult<F>> side_by_side(F&& function, TaskPool& pool = parts_pool()) {
  return Part<detail::PartResult<F>>(detail::start_part(std::forward<F>(function), pool));
}

template <class F>
SharedPart<detail::PartResult<F>> shared_side_by_side(F&& function,
                                                     TaskPool& pool = parts_pool()) {
  return SharedPart<detail::PartResult<F>>(detail::start_part(std::forward<F>(function), pool));
}

// A shared part that no worker starts: the first reader runs it, on its own thread, and a part
// nobody reads never runs. For an answer a call may not need at all.
template <class F>
SharedPart<detail::PartResult<F>> shared_deferred(F&& function) {
  return SharedPart<detail::PartResult<F>>(detail::make_part(std::forward<F>(function)));
}

}  // namespace vnt::tasks
