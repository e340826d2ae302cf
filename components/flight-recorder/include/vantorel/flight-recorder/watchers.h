// The repository watchers: one thread per watched repository ("vantorel-watch-{id}") that
// listens for file-system changes in its working tree (and its Git directory when that lies
// elsewhere), batches them by quiet periods of 250 ms, drops changes below generated folders
// (dependencies, build output, caches), and sends one small notice per batch. The
// application core reconciles each notice on its single dispatch thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/watcher/watcher.h"

namespace vnt::flight {

enum class WatchNoticeKind : std::uint8_t {
  GitMetadata = 0,  // something under the Git directory changed
  Worktree = 1,     // only working-tree paths changed
};

struct WatchNotice {
  std::string repository_id;
  WatchNoticeKind kind = WatchNoticeKind::GitMetadata;
  bool overflow = false;  // changes may have been lost: reconcile in full
  friend bool operator==(const WatchNotice&, const WatchNotice&) = default;
};

// The unbounded queue of notices to the dispatch thread. Copies share one queue; any
// thread may send, one thread receives.
class NoticeQueue {
 public:
  NoticeQueue();
  // Ignored once the queue is closed.
  void send(WatchNotice notice) const;
  // Waits for the next notice in arrival order; none once the queue is closed and empty.
  std::optional<WatchNotice> receive() const;
  // Waits at most `timeout`; none when nothing came.
  std::optional<WatchNotice> receive_for(std::chrono::milliseconds timeout) const;
  void close() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Runs on the calling thread, named "vantorel-watch-dispatch", handing each notice to
// `handle` one at a time until the queue is closed and empty.
void run_watch_dispatch(const NoticeQueue& notices, const std::function<void(const WatchNotice&)>& handle);

// Creates a change watcher with the given handler; the real one is inotify's. Tests give
// their own to deliver errors on purpose.
using ChangeWatcherFactory = std::function<Expected<std::unique_ptr<watcher::ChangeWatcher>, std::string>(
    watcher::EventHandler)>;

// Receives the watchers' log lines ("vantorel-watch-{id}: …"); standard error by default.
using WatchLog = std::function<void(std::string_view line)>;

class RepositoryWatchers;
struct WatcherRegistry;

// Marks a repository as starting while the application core's start sequence runs.
class WatchStartGuard {
 public:
  WatchStartGuard(WatchStartGuard&& other) noexcept;
  WatchStartGuard& operator=(WatchStartGuard&&) = delete;
  WatchStartGuard(const WatchStartGuard&) = delete;
  ~WatchStartGuard();

 private:
  friend class RepositoryWatchers;
  WatchStartGuard(std::string repository_id, std::shared_ptr<WatcherRegistry> registry);
  std::string repository_id_;
  std::shared_ptr<WatcherRegistry> registry_;
};

class RepositoryWatchers {
 public:
  explicit RepositoryWatchers(NoticeQueue notices, ChangeWatcherFactory factory = {},
                              WatchLog log = {});
  // Stops and joins every watcher.
  ~RepositoryWatchers();
  RepositoryWatchers(const RepositoryWatchers&) = delete;
  RepositoryWatchers& operator=(const RepositoryWatchers&) = delete;

  WatchStartGuard mark_starting(std::string_view repository_id);
  // The watch is being set up, or the start sequence is running.
  bool is_starting(std::string_view repository_id) const;
  // A watcher thread is running; false once it ended on its own.
  bool has_live_watcher(std::string_view repository_id) const;
  // The display form ("{code}: {summary}") of the repository's last watch failure.
  std::optional<std::string> watcher_error(std::string_view repository_id) const;

  // Starts the repository's watcher and returns once it is ready or has failed. Success
  // without starting anything when a watcher is running or being set up already; a watcher
  // that ended on its own is replaced. Failures are VNT-OPERATION-0001 ("watcher") with the
  // cause as what happened, and their display form is kept for watcher_error.
  Result<void> watch(std::string repository_id, std::filesystem::path worktree,
                     std::filesystem::path git_dir);
  // Forgets the repository's watcher and failure text, then stops the thread and waits for
  // it, which takes at most about one 250 ms wait.
  void unwatch(std::string_view repository_id);
  // Stops and joins every watcher; setups in progress stop their own threads.
  void stop_all();

 private:
  std::shared_ptr<WatcherRegistry> registry_;
};

}  // namespace vnt::flight
