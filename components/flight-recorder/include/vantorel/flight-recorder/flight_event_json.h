// The JSON form of a flight-recorder event (the form the user interface receives), apart from
// the record so that only the files that write or read it parse the JSON templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/flight-recorder/flight_event.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"

// The texts stand in enumerator order: StashChange has the value 4 and texts[4] is "stash-change".
// A new enumerator needs its text at the same position.
template <>
struct vnt::json::Enum<vnt::flight::FlightEventType> {
  static constexpr std::string_view texts[] = {
      "ref-change",   "head-change",   "index-change",
      "worktree-change", "stash-change", "config-change",
      "operation",    "external-reconciliation", "checkpoint-created",
      "restore",      "crash-incomplete-detected"};
  // CrashIncompleteDetected is 10, so 11 texts are required. This catches a missing or surplus
  // text but not two swapped ones, and it counts correctly only while that enumerator stays the
  // last.
  static_assert(std::size(texts) ==
                static_cast<std::size_t>(vnt::flight::FlightEventType::CrashIncompleteDetected) + 1);
};
template <>
struct vnt::json::Enum<vnt::flight::FlightOrigin> {
  static constexpr std::string_view texts[] = {"desktop", "terminal-integration", "provider",
                                               "api", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::flight::FlightInitiator> {
  static constexpr std::string_view texts[] = {"app", "external", "agent", "provider", "unknown"};
};
// A default-constructed event holds Unattributed, so it is "unattributed" until its builder sets
// something stronger.
template <>
struct vnt::json::Enum<vnt::flight::AttributionConfidence> {
  static constexpr std::string_view texts[] = {"exact", "inferred", "unattributed"};
};
// There is no text for "not known": the event's outcome is optional, and an event without one
// holds none of these.
template <>
struct vnt::json::Enum<vnt::flight::FlightOutcome> {
  static constexpr std::string_view texts[] = {"success", "failed", "partial", "incomplete"};
};
template <>
struct vnt::json::Enum<vnt::flight::RestorableDomain> {
  static constexpr std::string_view texts[] = {"refs",           "index",
                                               "staged-changes", "working-changes",
                                               "untracked-files", "complete"};
};

// Pairs each JSON key with its member. The `std::optional` members are declared optional and the
// others required, so a state hash that was not taken is still present as an empty string, and the
// two lists are present even when empty. A new member of FlightEvent needs an entry here to be
// part of the JSON.
template <>
struct vnt::json::Record<vnt::flight::FlightEvent> {
  using T = vnt::flight::FlightEvent;
  static constexpr std::string_view name = "FlightEvent";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("repositoryId", &T::repository_id),
      json::required("timestamp", &T::timestamp),
      json::required("origin", &T::origin),
      json::required("initiator", &T::initiator),
      json::required("attributionConfidence", &T::attribution_confidence),
      json::required("type", &T::type),
      json::required("title", &T::title),
      json::optional("detail", &T::detail),
      json::optional("operationId", &T::operation_id),
      json::optional("operationType", &T::operation_type),
      json::optional("agentSessionId", &T::agent_session_id),
      json::optional("checkpointId", &T::checkpoint_id),
      json::required("refMovements", &T::ref_movements),
      json::required("beforeStateHash", &T::before_state_hash),
      json::required("afterStateHash", &T::after_state_hash),
      json::required("restorableDomains", &T::restorable_domains),
      json::optional("outcome", &T::outcome),
      json::optional("attributedCommand", &T::attributed_command)};
};
