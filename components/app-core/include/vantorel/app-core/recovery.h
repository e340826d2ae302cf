// The recovery room (src/capsules): capsules and light checkpoints, their retention sweep,
// and the flight recorder's timeline of a repository; and what its commands answer beyond
// the stores' own records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/room.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::core {

// Whether a repository's timeline is being recorded and its folders watched.
struct FlightRecorderState {
  std::string repository_id;
  // The newest event could be read; false when the flight recorder's store failed.
  bool recording = false;
  bool watching = false;
  // A watch is being set up, or the core's start sequence for it is running.
  bool watcher_starting = false;
  std::optional<std::string> watcher_error;
  // 0 when recording is false.
  std::uint64_t event_count = 0;
  std::optional<std::string> last_event_at;
  friend bool operator==(const FlightRecorderState&, const FlightRecorderState&) = default;
};

// The size a notification names: "{n} B" below 1024, else 1024-based "KB" to "TB", whole
// from 100 on (halves away from zero) and with one decimal below.
std::string capsule_size_text(std::uint64_t bytes);

class Recovery : Room {
 public:
  explicit Recovery(const AppCore& core);

  // Captures a capsule of the resolved repository made by the user, for no operation, kept
  // 90 days; the flight event naming it is best effort. A label over 4096 characters is
  // VNT-OPERATION-0002 before anything else; resolution and capture errors are returned
  // unchanged (types the store cannot capture are refused there).
  Result<checkpoint::CapsuleRecord> capsule_create(std::string_view repository_id,
                                                   checkpoint::CapsuleType type,
                                                   std::string_view label) const;
  // A catalogued repository's capsules of every type, newest first.
  Result<std::vector<checkpoint::CapsuleRecord>> capsule_list(std::string_view repository_id) const;
  // Sets the flag of the one row and answers it read back; a capsule that repository does
  // not have is VNT-OPERATION-0002 'unknown capsule "{id}"' and nothing changes.
  Result<checkpoint::CapsuleRecord> capsule_set_pinned(std::string_view repository_id,
                                                       std::string_view capsule_id,
                                                       bool pinned) const;
  // The light checkpoints stored under the id; no catalogue check, so an unknown id is [].
  Result<std::vector<checkpoint::CheckpointSummary>> checkpoint_list(
      std::string_view repository_id) const;
  // Once per process, before the launch watchers: removes every catalogued repository's
  // expired capsules (never pinned ones, nor those an unfinished operation names), detaches
  // their flight events, reclaims capsule folders without a row, and emits one notification
  // when anything was removed. Never fails: each problem is logged and the sweep goes on.
  void capsule_retention_sweep() const;
  // The newest events of a catalogued repository, `limit` bounded to 1..500.
  Result<std::vector<flight::FlightEvent>> flight_list(std::string_view repository_id,
                                                       std::uint32_t limit) const;
  // Recording and watcher state of a catalogued repository; only the catalogue check fails.
  Result<FlightRecorderState> flight_recorder_state(std::string_view repository_id) const;

 private:
  const store::AppStore& store_;
  orchestrator::OperationOrchestrator* orchestrator_;
  const flight::FlightRecorder& flight_recorder_;
  flight::RepositoryWatchers* watchers_;
  std::shared_ptr<CoreEventSink> event_sink_;
};

}  // namespace vnt::core
