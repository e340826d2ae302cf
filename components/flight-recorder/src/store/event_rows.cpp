/*
 * Turns rows of the event table into FlightEvent values and gives the writer the JSON text of the
 * two list columns. read_event_row fetches the required columns as text first and converts
 * enumerations and lists afterwards, so the first step that fails decides the error and no partly
 * filled event is returned. Columns are addressed by position, which ties every read to the order
 * of kEventColumns. Locking and stepping the statement are left to the caller.
 */
#include "event_rows.h"

#include "vantorel/crypto/crypto.h"
#include "vantorel/flight-recorder/flight_event_json.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {
namespace {

// Zero-based positions in kEventColumns, from kId at 0 to kAttributedCommand at 18. Both orders
// must change together: a column added or moved in one alone makes the reads pick up a neighbour's
// value.
enum Column {
  kId,
  kRepositoryId,
  kTimestamp,
  kOrigin,
  kInitiator,
  kConfidence,
  kType,
  kTitle,
  kDetail,
  kOperationId,
  kOperationType,
  kAgentSessionId,
  kCheckpointId,
  kRefMovements,
  kBeforeHash,
  kAfterHash,
  kDomains,
  kOutcome,
  kAttributedCommand,
};

Result<std::string> required_text(const store::Statement& row, int column) {
  auto value = row.column_text(column);
  if (!value) return store_error("bad flight row: " + value.error().message);
  return std::move(*value);
}

// An optional column that holds something other than text reads as absent.
std::optional<std::string> optional_text(const store::Statement& row, int column) {
  auto value = row.column_optional_text(column);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The stored text read as a JSON string of the enumeration, as the interface sends it.
template <class E>
Result<E> enum_of(const std::string& stored) {
  // Enumerations are stored as bare text, so the quotes that make a JSON string are put back here:
  // a stored x is parsed as "x".
  auto value = json::from_json<E>("\"" + stored + "\"");
  if (!value) return store_error("corrupt enum value \"" + stored + "\": " + value.error().message);
  return *value;
}

// The name in `what` goes into the error text alone; an empty list is stored as [].
template <class T>
Result<std::vector<T>> list_of(const std::string& stored, std::string_view what) {
  auto value = json::from_json<std::vector<T>>(stored);
  if (!value)
    return store_error("corrupt " + std::string(what) + " in flight event: " + value.error().message);
  return std::move(*value);
}

}  // namespace

// The id is random, so sorting by it says nothing about age; the listings use it to break ties
// between equal time stamps.
std::string new_flight_event_id() { return "fe-" + crypto::uuid_v4(); }

FlightEvent new_event(std::string_view repository_id, std::string timestamp, FlightOrigin origin,
                      FlightInitiator initiator, AttributionConfidence confidence) {
  FlightEvent event;
  event.id = new_flight_event_id();
  event.repository_id = std::string(repository_id);
  event.timestamp = std::move(timestamp);
  event.origin = origin;
  event.initiator = initiator;
  event.attribution_confidence = confidence;
  return event;
}

// Equal lists have to give equal text, because the repeat check compares this string with the
// stored one instead of parsing it.
std::string movements_json(const std::vector<RefMovement>& movements) {
  return json::to_json(movements);
}

std::string domains_json(const std::vector<RestorableDomain>& domains) {
  return json::to_json(domains);
}

Result<FlightEvent> read_event_row(const store::Statement& row) {
  FlightEvent event;
  VNT_TRY(event.id, required_text(row, kId));
  VNT_TRY(event.repository_id, required_text(row, kRepositoryId));
  VNT_TRY(event.timestamp, required_text(row, kTimestamp));
  VNT_TRY(const std::string origin, required_text(row, kOrigin));
  VNT_TRY(const std::string initiator, required_text(row, kInitiator));
  VNT_TRY(const std::string confidence, required_text(row, kConfidence));
  VNT_TRY(const std::string type, required_text(row, kType));
  VNT_TRY(event.title, required_text(row, kTitle));
  VNT_TRY(const std::string movements, required_text(row, kRefMovements));
  VNT_TRY(event.before_state_hash, required_text(row, kBeforeHash));
  VNT_TRY(event.after_state_hash, required_text(row, kAfterHash));
  VNT_TRY(const std::string domains, required_text(row, kDomains));

  VNT_TRY(event.origin, enum_of<FlightOrigin>(origin));
  VNT_TRY(event.initiator, enum_of<FlightInitiator>(initiator));
  VNT_TRY(event.attribution_confidence, enum_of<AttributionConfidence>(confidence));
  VNT_TRY(event.type, enum_of<FlightEventType>(type));
  // An absent operation type or outcome leaves the field unset, but text that is present and names
  // no known value fails the whole row.
  if (auto text = optional_text(row, kOperationType)) {
    VNT_TRY(event.operation_type, enum_of<OperationType>(*text));
  }
  if (auto text = optional_text(row, kOutcome)) {
    VNT_TRY(event.outcome, enum_of<FlightOutcome>(*text));
  }

  event.detail = optional_text(row, kDetail);
  event.operation_id = optional_text(row, kOperationId);
  event.agent_session_id = optional_text(row, kAgentSessionId);
  event.checkpoint_id = optional_text(row, kCheckpointId);
  event.attributed_command = optional_text(row, kAttributedCommand);

  VNT_TRY(event.ref_movements, list_of<RefMovement>(movements, "ref movements"));
  VNT_TRY(event.restorable_domains, list_of<RestorableDomain>(domains, "restorable domains"));
  return event;
}

}  // namespace vnt::flight
