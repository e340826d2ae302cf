// The flight recorder: each repository's timeline of what happened to it (the program's own
// operations, restores, checkpoints and interrupted operations, and changes made outside
// it), the repository state snapshots and hashes those entries carry, and the watchers that
// notice outside changes.
#pragma once

#include "vantorel/flight-recorder/flight_event.h"
#include "vantorel/flight-recorder/recorder.h"
#include "vantorel/flight-recorder/state_change.h"
#include "vantorel/flight-recorder/state_snapshot.h"
#include "vantorel/flight-recorder/watchers.h"
