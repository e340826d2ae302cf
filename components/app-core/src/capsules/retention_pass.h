// The start-up pass that trims each catalogued repository's flight history to the stored
// retention and announces what went.
#pragma once

namespace vnt::core {

class AppCore;

// Never fails: a catalogue that cannot be listed skips the pass, and a repository whose
// pinned checkpoints cannot be listed or whose trim fails is logged (warning, `repo`) and
// left as it is. Emits one trim notification when any repository lost events.
void trim_flight_history(const AppCore& core);

}  // namespace vnt::core
