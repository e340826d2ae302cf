// The seven passes of a scan, run in this order on one map of entries. Each adds what it
// finds; a source that cannot be read is the pass's error, which ends the scan.
#pragma once

#include <string_view>

#include "scan/entries.h"

namespace vnt::flight {
class FlightRecorder;
}
namespace vnt::checkpoint {
class CheckpointStore;
}

namespace vnt::lost_work::detail {

Result<void> scan_head_reflog(EntryMap& map);
Result<void> scan_stash_reflog(EntryMap& map);
Result<void> scan_flight_recorder(EntryMap& map, const flight::FlightRecorder& recorder,
                                  std::string_view repository_id);
Result<void> scan_preserved_refs(EntryMap& map);
Result<void> scan_capsule_bundles(EntryMap& map, const checkpoint::CheckpointStore& checkpoints,
                                  std::string_view repository_id);
Result<void> scan_unreachable_objects(EntryMap& map);
Result<void> scan_sibling_worktrees(EntryMap& map);

}  // namespace vnt::lost_work::detail
