// The core's control of the repository watchers: the one start routine, the launch and
// focus passes over the catalogue, and switching monitoring on or off. The watchers
// themselves, and what they report, belong to the flight recorder.
#include "vantorel/app-core/repositories.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "log_target.h"
#include "../repositories/safe_mode.h"
#include "watch_dispatch.h"

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {

struct WatcherLaunchMarks {
  std::mutex mutex;
  std::map<std::string, flight::WatchStartGuard, std::less<>> marks;

  void release(std::string_view repository_id) {
    std::lock_guard lock(mutex);
    if (auto it = marks.find(repository_id); it != marks.end()) marks.erase(it);
  }
  void release_all() {
    std::lock_guard lock(mutex);
    marks.clear();
  }
};

std::shared_ptr<WatcherLaunchMarks> make_watcher_launch_marks() {
  return std::make_shared<WatcherLaunchMarks>();
}

namespace {

namespace catalogue = discovery::catalogue;

void warn_for(std::string_view message, const VntError& error, std::string_view repository_id) {
  log::warn(kLogTarget, std::string(message) + error.fmt_display(),
            {{"repo", std::string(repository_id)}});
}

}  // namespace

Result<void> Repositories::start_repository_watcher(const Repository& repository) const {
  if (repository.type == RepositoryType::Bare) return no_working_tree_error();
  if (watchers_->has_live_watcher(repository.id)) return Ok{};
  // Lets the focus pass and the state report see the start while it runs; released on
  // every return below.
  const flight::WatchStartGuard starting = watchers_->mark_starting(repository.id);

  if (!git_path_) {
    const std::string detail =
        git_runtime_problem_ ? git_runtime_problem_->detail : "no Git executable was found";
    return git_operation_error(
        "watcher", "no Git runtime is available, so this repository cannot be watched: " + detail);
  }
  const git::GitContext context = repository_read_context(*git_path_, repository, store_);
  auto layout = git::probe_repository_layout(context);
  if (!layout) {
    return git_operation_error("watcher",
                               "cannot resolve repository paths, so it cannot be watched: " +
                                   layout.error().fmt_display());
  }
  std::filesystem::path worktree =
      layout->top_level ? *layout->top_level : std::filesystem::path(repository.path_alias);

  // The baseline comes first, so that nothing the watches see is compared with a state
  // older than their start. A state that moved since the last reconciliation goes into it
  // unreported, yet a reader may hold the older one: that move is announced.
  const std::optional<std::string> seen = flight_recorder_.baseline_hash(repository.id);
  VNT_TRY_VOID(flight_recorder_.record_baseline(context, repository.id));
  const bool absorbed = seen && flight_recorder_.baseline_hash(repository.id) != seen;
  VNT_TRY_VOID(watchers_->watch(repository.id, std::move(worktree), layout->git_dir));

  auto outcome = flight_recorder_.reconcile_external_changes(
      context, repository.id, flight::ReconcileTrigger::ExplicitCheck);
  if (!announce_reconciliation(*event_sink_, repository.id, outcome,
                               "startup reconciliation failed: ") &&
      absorbed)
    event_sink_->emit(RepositoryChanged{repository.id, RepositoryChangeReason::ExternalChange});
  return Ok{};
}

void Repositories::start_watcher_if_monitored(const Repository& repository) const {
  if (!repository.monitoring_enabled) return;
  if (auto started = start_repository_watcher(repository); !started)
    warn_for("watcher failed to start: ", started.error(), repository.id);
}

void Repositories::expect_watcher_launch() const {
  auto listed = catalogue::list_repositories(store_);
  if (!listed) return;  // the launch pass meets the same failure and logs it
  std::lock_guard lock(launch_marks_->mutex);
  for (const Repository& entry : *listed) {
    if (!entry.monitoring_enabled || entry.type == RepositoryType::Bare) continue;
    launch_marks_->marks.emplace(entry.id, watchers_->mark_starting(entry.id));
  }
}

void Repositories::start_watchers_at_launch() const {
  struct ReleaseAtEnd {
    WatcherLaunchMarks& marks;
    ~ReleaseAtEnd() { marks.release_all(); }
  } release_at_end{*launch_marks_};
  auto listed = catalogue::list_repositories(store_);
  if (!listed) {
    log::warn(kLogTarget,
              "cannot list the catalogue, so no watcher starts: " + listed.error().fmt_display());
    return;
  }
  for (const Repository& entry : *listed) {
    if (!entry.monitoring_enabled) continue;
    // The wish may have changed since the listing.
    auto row = catalogue::get_repository(store_, entry.id);
    if (!row) {
      warn_for("cannot re-read catalogue row: ", row.error(), entry.id);
    } else if (*row && (*row)->monitoring_enabled) {
      if (auto started = start_repository_watcher(**row); !started)
        warn_for("watcher failed to start: ", started.error(), entry.id);
    }
    launch_marks_->release(entry.id);
  }
}

void Repositories::restart_watchers_on_focus() const {
  auto listed = catalogue::list_repositories(store_);
  if (!listed) return;
  for (const Repository& entry : *listed) {
    if (watchers_->has_live_watcher(entry.id)) {
      if (!git_path_) continue;
      const git::GitContext context = repository_read_context(*git_path_, entry, store_);
      auto outcome = flight_recorder_.reconcile_external_changes(
          context, entry.id, flight::ReconcileTrigger::WindowFocus);
      announce_reconciliation(*event_sink_, entry.id, outcome,
                              "focus reconciliation failed: ");
      continue;
    }
    if (!entry.monitoring_enabled || watchers_->is_starting(entry.id)) continue;
    if (auto started = start_repository_watcher(entry); !started)
      warn_for("watcher failed to start on focus: ", started.error(), entry.id);
  }
}

Result<void> Repositories::watch_set(std::string_view repository_id, bool enabled) const {
  VNT_TRY(auto entry, catalogue::get_repository(store_, repository_id));
  if (!entry) return repository_not_catalogued_error(repository_id);
  if (enabled && entry->type == RepositoryType::Bare) return no_working_tree_error();

  VNT_TRY_VOID(catalogue::set_monitoring_enabled(store_, repository_id, enabled));
  if (!enabled) {
    watchers_->unwatch(repository_id);
    return Ok{};
  }
  if (auto started = start_repository_watcher(*entry); !started) {
    // The stored wish must not claim a watcher that never ran; if this write fails too, the
    // flag stays on and the next launch tries again.
    if (auto reset = catalogue::set_monitoring_enabled(store_, repository_id, false);
        !reset)
      log::warn(
          kLogTarget,
          "monitoring flag left on after a failed watcher start: " + reset.error().fmt_display(),
          {{"repository", repository_id}});
    return started.error();
  }
  return Ok{};
}

}  // namespace vnt::core
