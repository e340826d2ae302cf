// How one outside change reads in the timeline: its type, title, movement and domains.
#pragma once

#include "vantorel/flight-recorder/flight_event.h"
#include "vantorel/flight-recorder/state_change.h"

namespace vnt::flight {

// Sets the event's type and title, and for reference and HEAD changes its one movement
// (and "refs" as the restorable domain of a reference change).
void describe_change(const StateChange& change, FlightEvent& event);

}  // namespace vnt::flight
