/*
 * A first-in, first-out queue of watch notices whose state is held through a shared pointer, with
 * a loop that hands each notice to a handler. Closing refuses new notices but lets the waiting
 * ones be received.
 */
#include <condition_variable>
#include <deque>
#include <mutex>

#include "vantorel/flight-recorder/watchers.h"

namespace vnt::flight {

struct NoticeQueue::State {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<WatchNotice> notices;
  bool closed = false;
};

NoticeQueue::NoticeQueue() : state_(std::make_shared<State>()) {}

void NoticeQueue::send(WatchNotice notice) const {
  {
    std::lock_guard lock(state_->mutex);
    // Checked under the lock that guards the push, so nothing enters after `close`; a late notice
    // is dropped silently.
    if (state_->closed) return;
    state_->notices.push_back(std::move(notice));
  }
  state_->arrived.notify_one();
}

std::optional<WatchNotice> NoticeQueue::receive() const {
  std::unique_lock lock(state_->mutex);
  state_->arrived.wait(lock, [&] { return state_->closed || !state_->notices.empty(); });
  // Empty after the wait means closed and drained.
  if (state_->notices.empty()) return std::nullopt;
  WatchNotice notice = std::move(state_->notices.front());
  state_->notices.pop_front();
  return notice;
}

std::optional<WatchNotice> NoticeQueue::receive_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  state_->arrived.wait_for(lock, timeout, [&] { return state_->closed || !state_->notices.empty(); });
  // Empty here means either timed out or closed; the result does not tell which.
  if (state_->notices.empty()) return std::nullopt;
  WatchNotice notice = std::move(state_->notices.front());
  state_->notices.pop_front();
  return notice;
}

void NoticeQueue::close() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  // Every waiting receiver has to wake, not just one.
  state_->arrived.notify_all();
}

// The handler runs with the queue unlocked, so it may send to it.
void run_watch_dispatch(const NoticeQueue& notices,
                        const std::function<void(const WatchNotice&)>& handle) {
  watcher::set_current_thread_name("vantorel-watch-dispatch");
  while (auto notice = notices.receive()) handle(*notice);
}

}  // namespace vnt::flight
