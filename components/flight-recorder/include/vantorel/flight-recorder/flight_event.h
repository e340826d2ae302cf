// One entry of a repository's flight-recorder timeline, its enumerations and its JSON form
// (the form the user interface receives). Reference movements are the journal's
// `vnt::RefMovement`, written with the same three keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {

enum class FlightEventType {
  RefChange,
  HeadChange,
  IndexChange,
  WorktreeChange,
  StashChange,
  ConfigChange,
  Operation,
  ExternalReconciliation,
  CheckpointCreated,
  Restore,
  CrashIncompleteDetected,
};

// The channel a change came through; the same texts as the journal's OperationOrigin.
enum class FlightOrigin { Desktop, TerminalIntegration, Provider, Api, Unknown };
enum class FlightInitiator { App, External, Agent, Provider, Unknown };
enum class AttributionConfidence { Exact, Inferred, Unattributed };
enum class FlightOutcome { Success, Failed, Partial, Incomplete };
// What a restore from the event's checkpoint can bring back. Capsules know two domains
// more ("operation-state", "config"); an event never offers them.
enum class RestorableDomain { Refs, Index, StagedChanges, WorkingChanges, UntrackedFiles, Complete };

struct FlightEvent {
  std::string id;  // "fe-" and a version-4 UUID
  std::string repository_id;
  std::string timestamp;  // YYYY-MM-DDTHH:MM:SSZ
  FlightOrigin origin = FlightOrigin::Unknown;
  FlightInitiator initiator = FlightInitiator::Unknown;
  AttributionConfidence attribution_confidence = AttributionConfidence::Unattributed;
  FlightEventType type = FlightEventType::Operation;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> operation_id;
  std::optional<OperationType> operation_type;
  std::optional<std::string> agent_session_id;
  std::optional<std::string> checkpoint_id;
  std::vector<RefMovement> ref_movements;
  std::string before_state_hash;  // empty when not taken
  std::string after_state_hash;   // empty when not taken
  std::vector<RestorableDomain> restorable_domains;
  std::optional<FlightOutcome> outcome;
  std::optional<std::string> attributed_command;  // already redacted
  friend bool operator==(const FlightEvent&, const FlightEvent&) = default;
};

// "fe-" followed by a fresh random UUID.
std::string new_flight_event_id();

}  // namespace vnt::flight

template <>
struct vnt::json::Enum<vnt::flight::FlightEventType> {
  static constexpr std::string_view texts[] = {
      "ref-change",   "head-change",   "index-change",
      "worktree-change", "stash-change", "config-change",
      "operation",    "external-reconciliation", "checkpoint-created",
      "restore",      "crash-incomplete-detected"};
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
template <>
struct vnt::json::Enum<vnt::flight::AttributionConfidence> {
  static constexpr std::string_view texts[] = {"exact", "inferred", "unattributed"};
};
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
