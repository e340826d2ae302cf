// What changed between two snapshots of one repository, in the order reconciliation reports
// it: references created, updated and deleted, HEAD switched or moved, then the index, the
// stash, the worktrees and the markers of an interrupted operation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/flight-recorder/state_snapshot.h"

namespace vnt::flight {

struct StateChange {
  enum class Kind {
    RefCreated,    // ref, new_value
    RefDeleted,    // ref, old_value
    RefUpdated,    // ref, old_value, new_value
    HeadMoved,     // HEAD's commit, each side optional
    HeadSwitched,  // HEAD's symbolic target, each side optional
    IndexChanged,
    StashChanged,
    WorktreesChanged,
    MarkersChanged,
  };
  Kind kind = Kind::IndexChanged;
  std::string ref;  // full reference name, for the first three kinds
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
  friend bool operator==(const StateChange&, const StateChange&) = default;
};

// References of the new snapshot in byte order (updated or created), then those gone from
// it, then HEAD: a changed symbolic target gives HeadSwitched and never also HeadMoved.
// The status digest is not compared.
std::vector<StateChange> diff_snapshots(const RepositoryStateSnapshot& current,
                                        const RepositoryStateSnapshot& previous);

}  // namespace vnt::flight
