// The passes that read what the program itself kept (the flight recorder's reference
// movements and the capsules' bundles) and, in a deep scan, Git's unreachable objects.
#include <filesystem>
#include <string>
#include <system_error>

#include "scan/passes.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::lost_work::detail {
namespace {

// The error_code overload keeps a path that cannot be examined from throwing; it counts as no
// file.
bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Records the source on the entry of `oid` unless Git says the commit is held or gone; the
// entry, when there is one.
LostWorkEntry* record_object(EntryMap& map, std::string_view oid, LostWorkSource source,
                             std::string reason) {
  bool skip = false;
  // Asks for the object as well, because a recorded id can outlive its commit in the object store.
  const auto unverified = map.unverified_or_skip(oid, true, skip);
  if (skip) return nullptr;
  LostWorkEntry& entry = map.entry(oid);
  record_source(entry, source, std::move(reason));
  note_unverified(entry, unverified);
  // Points into the map, so it is valid as long as the map is.
  return &entry;
}

}  // namespace

// Takes the id each reference had before it moved; the commit it moved to is not looked at.
Result<void> scan_flight_recorder(EntryMap& map, const flight::FlightRecorder& recorder,
                                  std::string_view repository_id) {
  VNT_TRY(const auto events, recorder.list_events(repository_id, kFlightEvents));
  for (const flight::FlightEvent& event : events) {
    for (const RefMovement& movement : event.ref_movements) {
      // Without an earlier id there is no commit that the movement could have left behind.
      if (!movement.before) continue;
      LostWorkEntry* entry = record_object(map, *movement.before, LostWorkSource::FlightRecorder,
                                           "deletion recorded by the flight recorder");
      // A commit named by several events ends up with the greatest timestamp, whatever order the
      // events come in.
      if (entry) note_lost_at(*entry, event.timestamp);
    }
  }
  return {};
}

Result<void> scan_capsule_bundles(EntryMap& map, const checkpoint::CheckpointStore& checkpoints,
                                  std::string_view repository_id) {
  VNT_TRY(const auto capsules, checkpoints.list_capsules(repository_id));
  // The limit applies before bundles are looked for, so a capsule without one still uses up a
  // place.
  const std::size_t examined = std::min(capsules.size(), kCapsules);
  for (std::size_t i = 0; i < examined; ++i) {
    const checkpoint::CapsuleRecord& capsule = capsules[i];
    const std::filesystem::path bundle =
        checkpoints.capsule_dir(repository_id, capsule.id) / "repository.bundle";
    // A missing bundle is passed over, whereas one whose heads cannot be read ends the scan
    // through the VNT_TRY below.
    if (!is_existing_file(bundle)) continue;
    VNT_TRY(const auto heads, git::ops::bundle_heads(map.ctx(), bundle));
    // The returned entry is not needed: a capsule gives no loss time.
    for (const std::string& oid : heads)
      record_object(map, oid, LostWorkSource::Capsule,
                    "present in capsule \"" + capsule.label + "\"");
  }
  return {};
}

// The limit goes to the Git query itself, so commits dropped later by record_object still count
// towards it.
Result<void> scan_unreachable_objects(EntryMap& map) {
  VNT_TRY(const auto commits, git::ops::unreachable_commits(map.ctx(), kFsckCommitLines));
  for (const std::string& oid : commits) {
    LostWorkEntry* entry =
        record_object(map, oid, LostWorkSource::DanglingObject, "unreachable object (fsck)");
    if (!entry) continue;
    // Judged after the source was recorded: a commit the HEAD reflog pass also found has two
    // sources here and gets false.
    entry->only_dangling =
        entry->sources.size() == 1 && *entry->sources.begin() == LostWorkSource::DanglingObject;
  }
  return {};
}

}  // namespace vnt::lost_work::detail
