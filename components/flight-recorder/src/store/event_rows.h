// The row form of a flight event: reading a row of `flight_events` and the compact JSON of
// its two list columns.
#pragma once

#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/flight_event.h"

namespace vnt::flight {

// The 19 columns every read selects, in table order.
inline constexpr std::string_view kEventColumns =
    "id, repository_id, timestamp, origin, initiator, "
    "attribution_confidence, type, title, detail, operation_id, "
    "operation_type, agent_session_id, checkpoint_id, "
    "ref_movements_json, before_state_hash, after_state_hash, "
    "restorable_domains_json, outcome, attributed_command";

// The current row of a statement that selected kEventColumns. Fails with store_error
// "bad flight row: …", "corrupt enum value \"…\": …" or "corrupt {list} in flight event: …".
Result<FlightEvent> read_event_row(const store::Statement& row);

// A new event of the repository with a fresh id, the given time stamp and attribution;
// every other field is left to the caller.
FlightEvent new_event(std::string_view repository_id, std::string timestamp, FlightOrigin origin,
                      FlightInitiator initiator, AttributionConfidence confidence);

// The compact JSON stored in ref_movements_json and compared by the repeat guard.
std::string movements_json(const std::vector<RefMovement>& movements);
std::string domains_json(const std::vector<RestorableDomain>& domains);

}  // namespace vnt::flight
