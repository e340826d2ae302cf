// The passes that read what the program itself kept (the flight recorder's reference
// movements and the capsules' bundles) and, in a deep scan, Git's unreachable objects.
#include <filesystem>
#include <string>
#include <system_error>

#include "git_reads.h"
#include "scan/passes.h"
#include "vantorel/base/text.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::lost_work::detail {
namespace {

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// The id of an fsck line that reports a commit, or nothing.
std::optional<std::string_view> fsck_commit(std::string_view line) {
  for (const std::string_view prefix : {std::string_view("unreachable commit "),
                                        std::string_view("dangling commit ")}) {
    if (line.size() >= prefix.size() && line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

void scan_flight_recorder(EntryMap& map, const flight::FlightRecorder& recorder,
                          std::string_view repository_id) {
  const auto events = recorder.list_events(repository_id, kFlightEvents);
  if (!events) return;
  for (const flight::FlightEvent& event : *events) {
    for (const RefMovement& movement : event.ref_movements) {
      if (!movement.before) continue;
      const std::string& oid = *movement.before;
      if (map.reachable(oid).value_or(true) || !map.present(oid).value_or(false)) continue;
      LostWorkEntry& entry = map.entry(oid);
      note_lost_at(entry, event.timestamp);
      record_source(entry, LostWorkSource::FlightRecorder,
                    "deletion recorded by the flight recorder");
    }
  }
}

void scan_capsule_bundles(EntryMap& map, const checkpoint::CheckpointStore& checkpoints,
                          std::string_view repository_id) {
  const auto capsules = checkpoints.list_capsules(repository_id);
  if (!capsules) return;
  const std::size_t examined = std::min(capsules->size(), kCapsules);
  for (std::size_t i = 0; i < examined; ++i) {
    const checkpoint::CapsuleRecord& capsule = (*capsules)[i];
    const std::filesystem::path bundle =
        checkpoints.capsule_dir(repository_id, capsule.id) / "repository.bundle";
    if (!is_existing_file(bundle)) continue;
    const auto heads = read_git(map.ctx(), {"bundle", "list-heads", bundle.string()});
    if (!heads) continue;
    const std::string listing = output_text(*heads);
    for (std::string_view line : text::split_lines(listing)) {
      line = without_cr(line);
      const std::size_t blank = line.find(' ');
      if (blank == std::string_view::npos) continue;
      const std::string_view oid = line.substr(0, blank);
      if (!map.present(oid).value_or(false) || map.reachable(oid).value_or(true)) continue;
      record_source(map.entry(oid), LostWorkSource::Capsule,
                    "present in capsule \"" + capsule.label + "\"");
    }
  }
}

void scan_unreachable_objects(EntryMap& map) {
  const auto listed =
      read_git(map.ctx(), {"fsck", "--unreachable", "--dangling", "--no-progress"});
  if (!listed) return;
  std::size_t taken = 0;
  const std::string listing = output_text(*listed);
  for (const std::string_view line : text::split_lines(listing)) {
    const std::optional<std::string_view> rest = fsck_commit(without_cr(line));
    if (!rest) continue;
    if (taken == kFsckCommitLines) break;
    ++taken;
    const std::string_view oid = text::trim_unicode_whitespace(*rest);
    if (map.reachable(oid).value_or(true) || !map.present(oid).value_or(false)) continue;
    LostWorkEntry& entry = map.entry(oid);
    record_source(entry, LostWorkSource::DanglingObject, "unreachable object (fsck)");
    entry.only_dangling =
        entry.sources.size() == 1 && *entry.sources.begin() == LostWorkSource::DanglingObject;
  }
}

}  // namespace vnt::lost_work::detail
