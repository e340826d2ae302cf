// What the capsule and flight-recorder commands answer beyond the stores' own records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace vnt::core
