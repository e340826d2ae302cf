#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <variant>

#include "classify.h"
#include "vantorel/flight-recorder/watchers.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::flight {
// The slots are held by WatcherRegistry, a type the public header declares: theirs have
// linkage too (a named namespace, not the anonymous one), as a member's type must.
namespace watch_slots {

// The watcher thread's inbox: the change watcher's results and the stop request, behind one
// lock so that a wait for either wakes on both.
class WatchInbox {
 public:
  struct Taken {
    bool stop = false;
    std::optional<watcher::WatchResult> result;  // none: the wait timed out
  };

  void push(watcher::WatchResult result) {
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    arrived_.notify_one();
  }
  void request_stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    arrived_.notify_one();
  }
  // A stop request wins over pending results, so stopping never waits for a burst to end.
  Taken take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return stop_ || !results_.empty(); });
    if (stop_) return Taken{true, std::nullopt};
    if (results_.empty()) return Taken{};
    Taken taken{false, std::move(results_.front())};
    results_.pop_front();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<watcher::WatchResult> results_;
  bool stop_ = false;
};

struct StartingSlot {
  std::uint64_t generation = 0;
};
struct RunningSlot {
  std::uint64_t generation = 0;
  std::shared_ptr<WatchInbox> inbox;
  std::thread thread;
  bool dead = false;  // the thread ended on its own
};
using WatchSlot = std::variant<StartingSlot, RunningSlot>;

}  // namespace watch_slots

namespace {

namespace fs = std::filesystem;

using watch_slots::RunningSlot;
using watch_slots::StartingSlot;
using watch_slots::WatchInbox;
using watch_slots::WatchSlot;

constexpr auto kQuietPeriod = std::chrono::milliseconds(250);

void stop_and_join(std::shared_ptr<WatchInbox> inbox, std::thread thread) {
  if (inbox) inbox->request_stop();
  if (thread.joinable()) thread.join();
}

void log_to_stderr(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

VntError watcher_failure(std::string_view message) { return git_operation_error("watcher", message); }

}  // namespace

struct WatcherRegistry {
  NoticeQueue notices;
  ChangeWatcherFactory factory;
  WatchLog log;

  std::mutex slots_mutex;
  std::map<std::string, WatchSlot, std::less<>> slots;
  std::atomic<std::uint64_t> next_generation{0};
  mutable std::mutex errors_mutex;
  std::map<std::string, std::string, std::less<>> errors;
  mutable std::mutex starting_mutex;
  // One entry per start mark held: marks of one repository can overlap (the launch pass's
  // and the start's own), and the first released must not end the other.
  std::multiset<std::string, std::less<>> starting;

  void store_error(const std::string& repository_id, const VntError& error) {
    std::lock_guard lock(errors_mutex);
    errors.insert_or_assign(repository_id, error.fmt_display());
  }
  void forget_error(std::string_view repository_id) {
    std::lock_guard lock(errors_mutex);
    if (auto it = errors.find(repository_id); it != errors.end()) errors.erase(it);
  }
};

namespace {

struct WatchPlan {
  std::string repository_id;
  std::uint64_t generation = 0;
  fs::path worktree;
  fs::path git_dir;
};

// The thread ended without being asked: its slot stays for the join, marked dead, and the
// failure is kept for the recorder state.
void mark_dead(WatcherRegistry& registry, const WatchPlan& plan, std::string_view why) {
  const std::string name = "vantorel-watch-" + plan.repository_id;
  registry.log(name + ": stopped on its own: " + std::string(why));
  auto own_slot = [&]() -> RunningSlot* {
    auto it = registry.slots.find(plan.repository_id);
    auto* running = it == registry.slots.end() ? nullptr : std::get_if<RunningSlot>(&it->second);
    return running && running->generation == plan.generation ? running : nullptr;
  };
  {
    std::lock_guard lock(registry.slots_mutex);
    if (!own_slot()) return;
  }
  // The text first, so that whoever sees the slot dead also finds why.
  registry.store_error(plan.repository_id, watcher_failure(why));
  bool marked = false;
  {
    std::lock_guard lock(registry.slots_mutex);
    if (RunningSlot* running = own_slot()) running->dead = marked = true;
  }
  // Unwatched meanwhile: the text must not outlive the slot.
  if (!marked) registry.forget_error(plan.repository_id);
}

void send_notice(const WatcherRegistry& registry, const WatchPlan& plan, const BatchFlags& flags) {
  // An error alone still asks for a full reconciliation: changes were lost.
  if (!flags.git_dir && !flags.worktree && !flags.overflow) return;
  const WatchNoticeKind kind = flags.git_dir || !flags.worktree ? WatchNoticeKind::GitMetadata
                                                                : WatchNoticeKind::Worktree;
  registry.notices.send(WatchNotice{plan.repository_id, kind, flags.overflow});
}

// Sends readiness (or the setup failure) once, then batches results until a stop request
// or a fatal error of the change watcher. Returns the failure that ended it on its own, if any.
std::optional<std::string> watch_and_batch(WatcherRegistry& registry, const WatchPlan& plan,
                                           const std::shared_ptr<WatchInbox>& inbox,
                                           std::promise<Result<void>>& ready, bool& ready_sent) {
  auto made = registry.factory([inbox](watcher::WatchResult result) { inbox->push(std::move(result)); });
  if (!made) {
    ready.set_value(watcher_failure("native watcher could not start: " + made.error()));
    return std::nullopt;
  }
  std::unique_ptr<watcher::ChangeWatcher> change_watcher = std::move(*made);
  watcher::WatchOptions options;
  // Their changes are dropped anyway; not watching them keeps dependency trees from using
  // up the per-user watch limit.
  options.skip_folder = [](std::string_view name) { return is_ignored_name(name); };
  if (auto watched = change_watcher->watch_recursive(plan.worktree, options); !watched) {
    ready.set_value(watcher_failure("cannot watch worktree " + plan.worktree.string() + ": " + watched.error()));
    return std::nullopt;
  }
  if (!is_within(plan.git_dir, plan.worktree)) {
    if (auto watched = change_watcher->watch_recursive(plan.git_dir, options); !watched) {
      ready.set_value(
          watcher_failure("cannot watch Git metadata " + plan.git_dir.string() + ": " + watched.error()));
      return std::nullopt;
    }
  }
  ready.set_value(Ok{});
  ready_sent = true;

  std::optional<std::string> fatal;
  for (bool stopping = false; !stopping && !fatal;) {
    WatchInbox::Taken first = inbox->take(kQuietPeriod);
    if (first.stop) break;
    if (!first.result) continue;
    BatchFlags flags;
    std::optional<watcher::WatchResult> result = std::move(first.result);
    // A batch ends after a quiet period, however long the burst; a stop request ends it
    // at once.
    while (result) {
      classify_event_paths(*result, plan.worktree, plan.git_dir, flags);
      if (!*result && result->error().fatal) fatal = result->error().message;
      if (fatal) break;
      WatchInbox::Taken next = inbox->take(kQuietPeriod);
      stopping = next.stop;
      result = std::move(next.result);
    }
    if (!stopping) send_notice(registry, plan, flags);
  }
  return fatal;
}

// The body of "vantorel-watch-{id}". A failure before readiness reaches the caller of
// watch (an exception as a readiness queue closed without a message); one after it marks
// the slot dead.
void run_repository_watcher(std::shared_ptr<WatcherRegistry> registry, WatchPlan plan,
                            std::shared_ptr<WatchInbox> inbox, std::promise<Result<void>> ready) {
  watcher::set_current_thread_name("vantorel-watch-" + plan.repository_id);
  bool ready_sent = false;
  std::optional<std::string> fatal;
  try {
    fatal = watch_and_batch(*registry, plan, inbox, ready, ready_sent);
  } catch (const std::exception& error) {
    if (!ready_sent) return;
    fatal = error.what();
  }
  if (fatal) mark_dead(*registry, plan, *fatal);
}

}  // namespace

WatchStartGuard::WatchStartGuard(std::string repository_id, std::shared_ptr<WatcherRegistry> registry)
    : repository_id_(std::move(repository_id)), registry_(std::move(registry)) {}

WatchStartGuard::WatchStartGuard(WatchStartGuard&& other) noexcept
    : repository_id_(std::move(other.repository_id_)), registry_(std::move(other.registry_)) {}

WatchStartGuard::~WatchStartGuard() {
  if (!registry_) return;
  std::lock_guard lock(registry_->starting_mutex);
  if (auto it = registry_->starting.find(repository_id_); it != registry_->starting.end())
    registry_->starting.erase(it);
}

RepositoryWatchers::RepositoryWatchers(NoticeQueue notices, ChangeWatcherFactory factory, WatchLog log)
    : registry_(std::make_shared<WatcherRegistry>()) {
  registry_->notices = std::move(notices);
  registry_->factory = factory ? std::move(factory) : ChangeWatcherFactory(watcher::make_change_watcher);
  registry_->log = log ? std::move(log) : WatchLog(log_to_stderr);
}

RepositoryWatchers::~RepositoryWatchers() { stop_all(); }

WatchStartGuard RepositoryWatchers::mark_starting(std::string_view repository_id) {
  {
    std::lock_guard lock(registry_->starting_mutex);
    registry_->starting.emplace(repository_id);
  }
  return WatchStartGuard(std::string(repository_id), registry_);
}

bool RepositoryWatchers::is_starting(std::string_view repository_id) const {
  {
    std::lock_guard lock(registry_->slots_mutex);
    auto it = registry_->slots.find(repository_id);
    if (it != registry_->slots.end() && std::holds_alternative<StartingSlot>(it->second)) return true;
  }
  std::lock_guard lock(registry_->starting_mutex);
  return registry_->starting.contains(repository_id);
}

bool RepositoryWatchers::has_live_watcher(std::string_view repository_id) const {
  std::lock_guard lock(registry_->slots_mutex);
  auto it = registry_->slots.find(repository_id);
  if (it == registry_->slots.end()) return false;
  const auto* running = std::get_if<RunningSlot>(&it->second);
  return running && !running->dead;
}

std::optional<std::string> RepositoryWatchers::watcher_error(std::string_view repository_id) const {
  std::lock_guard lock(registry_->errors_mutex);
  auto it = registry_->errors.find(repository_id);
  if (it == registry_->errors.end()) return std::nullopt;
  return it->second;
}

Result<void> RepositoryWatchers::watch(std::string repository_id, fs::path worktree, fs::path git_dir) {
  WatchPlan plan{std::move(repository_id), 0, {}, {}};
  RunningSlot ended;  // a watcher that ended on its own, replaced by this one
  {
    std::lock_guard lock(registry_->slots_mutex);
    auto it = registry_->slots.find(plan.repository_id);
    if (it != registry_->slots.end()) {
      auto* running = std::get_if<RunningSlot>(&it->second);
      if (!running || !running->dead) return Ok{};
      ended = std::move(*running);
    }
    plan.generation = registry_->next_generation.fetch_add(1);
    registry_->slots.insert_or_assign(plan.repository_id, StartingSlot{plan.generation});
  }
  stop_and_join(std::move(ended.inbox), std::move(ended.thread));

  auto fail = [&](VntError error) -> Result<void> {
    {
      std::lock_guard lock(registry_->slots_mutex);
      auto it = registry_->slots.find(plan.repository_id);
      if (it != registry_->slots.end()) {
        const auto* starting = std::get_if<StartingSlot>(&it->second);
        if (starting && starting->generation == plan.generation) registry_->slots.erase(it);
      }
    }
    registry_->store_error(plan.repository_id, error);
    return error;
  };

  for (auto [path, label, target] : {std::tuple{&worktree, "worktree", &plan.worktree},
                                     std::tuple{&git_dir, "Git metadata", &plan.git_dir}}) {
    std::error_code ec;
    *target = fs::canonical(*path, ec);
    if (ec)
      return fail(watcher_failure("cannot resolve the " + std::string(label) + " path " + path->string() +
                                  " before watching it: " + ec.message()));
  }

  auto inbox = std::make_shared<WatchInbox>();
  std::promise<Result<void>> ready;
  std::future<Result<void>> readiness = ready.get_future();
  std::thread thread;
  try {
    thread = std::thread(run_repository_watcher, registry_, plan, inbox, std::move(ready));
  } catch (const std::system_error& error) {
    return fail(watcher_failure("cannot spawn watcher: " + std::string(error.what())));
  }

  Result<void> setup = Ok{};
  try {
    setup = readiness.get();
  } catch (const std::future_error&) {
    setup = watcher_failure("watcher stopped before it became ready: receiving on a closed channel");
  }
  if (!setup) {
    thread.join();
    return fail(std::move(setup).error());
  }

  {
    std::lock_guard lock(registry_->slots_mutex);
    auto it = registry_->slots.find(plan.repository_id);
    const auto* starting = it == registry_->slots.end() ? nullptr : std::get_if<StartingSlot>(&it->second);
    if (starting && starting->generation == plan.generation) {
      it->second = RunningSlot{plan.generation, inbox, std::move(thread), false};
      thread = std::thread();
    }
  }
  // Superseded by an unwatch or another attempt while setting up: stop what was started.
  if (thread.joinable()) {
    stop_and_join(inbox, std::move(thread));
    return Ok{};
  }
  registry_->forget_error(plan.repository_id);
  return Ok{};
}

void RepositoryWatchers::unwatch(std::string_view repository_id) {
  std::optional<WatchSlot> removed;
  {
    std::lock_guard lock(registry_->slots_mutex);
    auto it = registry_->slots.find(repository_id);
    if (it != registry_->slots.end()) {
      removed = std::move(it->second);
      registry_->slots.erase(it);
    }
  }
  registry_->forget_error(repository_id);
  if (!removed) return;
  if (auto* running = std::get_if<RunningSlot>(&*removed))
    stop_and_join(std::move(running->inbox), std::move(running->thread));
}

void RepositoryWatchers::stop_all() {
  std::map<std::string, WatchSlot, std::less<>> taken;
  {
    std::lock_guard lock(registry_->slots_mutex);
    taken.swap(registry_->slots);
  }
  for (auto& [id, slot] : taken)
    if (auto* running = std::get_if<RunningSlot>(&slot))
      stop_and_join(std::move(running->inbox), std::move(running->thread));
}

}  // namespace vnt::flight
