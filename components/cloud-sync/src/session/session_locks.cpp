/*
 * Serialises work on the desktop session, between threads by one process-wide mutex and between
 * processes by flock on a lock file. lock_session takes them in that order and hands both to a
 * SessionLockGuard, whose destructor releases them. The held ranks are listed per thread, so a
 * guard has to be destroyed on the thread that took it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

using Clock = std::chrono::steady_clock;

// The ranks this thread holds, in the order it took them.
std::vector<SessionLockRank>& held_ranks() {
  thread_local std::vector<SessionLockRank> held;
  return held;
}

// One per process, shared by every CloudSync.
SessionMutex& process_session_lock() {
  static SessionMutex lock(SessionLockRank::process);
  return lock;
}

std::string seconds_text(std::chrono::milliseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

void enter_session_lock(SessionLockRank rank) {
  auto& held = held_ranks();
#ifdef VNT_LOCK_ORDER_CHECK
  // Equal ranks abort too, so the same rank cannot be taken twice. The last entry is the highest,
  // since removing one from the middle keeps the rest rising.
  if (!held.empty() && held.back() >= rank) {
    std::fprintf(stderr, "cloud session locks taken out of order: rank %d while holding rank %d\n",
                 static_cast<int>(rank), static_cast<int>(held.back()));
    std::abort();
  }
#endif
  held.push_back(rank);
}

void leave_session_lock(SessionLockRank rank) {
  auto& held = held_ranks();
  auto found = std::find(held.rbegin(), held.rend(), rank);
  // base() points one past a reverse iterator's element, hence the next: with ranks {1, 2, 3},
  // leaving 2 erases index 1.
  if (found != held.rend()) held.erase(std::next(found).base());
}

SessionLockGuard::SessionLockGuard(SessionLockGuard&& other) noexcept
    : process_(std::move(other.process_)), fd_(std::exchange(other.fd_, -1)) {}

SessionLockGuard::~SessionLockGuard() {
  // The file is unlocked while the process mutex is still held, so the next thread here does not
  // meet this guard's file lock and start polling.
  if (fd_ >= 0) {
    (void)::flock(fd_, LOCK_UN);
    leave_session_lock(SessionLockRank::lock_file);
  }
  if (process_.owns_lock()) process_.unlock();
  if (fd_ >= 0) ::close(fd_);
}

Result<SessionLockGuard> CloudSync::lock_session() const {
  std::unique_lock process(process_session_lock());
  if (!lock_path_) return SessionLockGuard(std::move(process), -1);
  const int fd = ::open(lock_path_->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return store_error("cannot open the desktop session coordination lock: " +
                       std::string(std::strerror(errno)));
  enter_session_lock(SessionLockRank::lock_file);
  const auto deadline = Clock::now() + options_.lock_file_wait;
  // Tried before the deadline is checked, so a wait of zero still gets one attempt. Time spent
  // waiting for the process mutex is not counted.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    std::string reason;
    if (error != EWOULDBLOCK) {
      reason = std::strerror(error);
    } else if (Clock::now() >= deadline) {
      reason = "another app process has held the session lock for " +
               seconds_text(options_.lock_file_wait);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    leave_session_lock(SessionLockRank::lock_file);
    ::close(fd);
    return store_error("cannot coordinate the desktop session with another app process: " +
                       reason);
  }
  return SessionLockGuard(std::move(process), fd);
}

}  // namespace vnt::cloud
