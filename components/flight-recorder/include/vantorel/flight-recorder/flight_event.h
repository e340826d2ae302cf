// One entry of a repository's flight-recorder timeline and its enumerations; its JSON form
// (the form the user interface receives) is in flight_event_json.h. Reference movements are
// the journal's `vnt::RefMovement`, written with the same three keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/operation-journal/operation-journal.h"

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
