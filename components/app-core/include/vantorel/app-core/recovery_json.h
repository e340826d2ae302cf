// Descriptor of the flight-recorder state for the JSON mapping.
#pragma once

#include <tuple>

#include "vantorel/app-core/recovery.h"
#include "vantorel/json/json.h"

// Pairs each JSON key with a struct member; a member added to FlightRecorderState stays out of the
// JSON until it is listed here.
template <>
struct vnt::json::Record<vnt::core::FlightRecorderState> {
  using T = vnt::core::FlightRecorderState;
  static constexpr std::string_view name = "FlightRecorderState";
  // The required keys are written even when recording is false, so eventCount then appears as 0;
  // watcherError and lastEventAt are left out when empty.
  static constexpr auto fields = std::tuple{
      json::required("repositoryId", &T::repository_id),
      json::required("recording", &T::recording),
      json::required("watching", &T::watching),
      json::required("watcherStarting", &T::watcher_starting),
      json::optional("watcherError", &T::watcher_error),
      json::required("eventCount", &T::event_count),
      json::optional("lastEventAt", &T::last_event_at)};
};
