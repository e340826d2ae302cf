// What the watch-dispatch thread does with each watcher notice: reconcile the repository's
// outside changes and tell the user interface when its state moved.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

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

// Emits RepositoryChanged ("external-change") when the reconciliation reports a change; a
// notice whose watcher lost track of single changes reconciles as an overflow. Notices for
// an uncatalogued id, without Git, or whose lookup or reconciliation fails are dropped
// without a message: the next notice or refresh reconciles again.
void dispatch_watch_notice(const WatchDispatch& dispatch, const flight::WatchNotice& notice);

}  // namespace vnt::core
