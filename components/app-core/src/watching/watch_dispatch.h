// What the watch-dispatch thread does with each watcher notice: reconcile the repository's
// outside changes and tell the user interface when its state moved.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "vantorel/app-core/events.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::core {

// The thread's own copies, so that it touches nothing of the core that started it.
struct WatchDispatch {
  flight::FlightRecorder flight_recorder;
  // The catalogue, and the Safe Mode of the repository's newest doctor scan.
  store::AppStore store;
  std::optional<std::filesystem::path> git_path;
  std::shared_ptr<CoreEventSink> event_sink;
};

// Tells the user interface what one reconciliation found. A change is announced as
// RepositoryChanged ("external-change"). A failure is logged under `failure_message` and
// announced the same way, as a change of unknown kind: the page must read again rather than
// trust what it shows. Returns whether anything was announced.
bool announce_reconciliation(CoreEventSink& sink, std::string_view repository_id,
                             const Result<flight::ReconcileOutcome>& outcome,
                             std::string_view failure_message);

// Reconciles the repository a notice names and announces what that found; a notice whose
// watcher lost track of single changes reconciles as an overflow. Notices for an
// uncatalogued id, without Git, or whose catalogue lookup fails are dropped.
void dispatch_watch_notice(const WatchDispatch& dispatch, const flight::WatchNotice& notice);

}  // namespace vnt::core
