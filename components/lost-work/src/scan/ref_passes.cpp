// The passes that read references: the HEAD and stash reflogs, the refs the program keeps
// under refs/vantorel/, and the heads of sibling worktrees.
#include <algorithm>
#include <optional>
#include <string>

#include "scan/passes.h"

namespace vnt::lost_work::detail {
namespace {

void scan_reflog_sightings(EntryMap& map, const std::vector<git::ReflogSighting>& sightings,
                           LostWorkSource source, std::string_view name) {
  for (const git::ReflogSighting& sighting : sightings) {
    bool skip = false;
    const auto unverified = map.unverified_or_skip(sighting.oid, false, skip);
    if (skip) continue;
    LostWorkEntry& entry = map.entry(sighting.oid);
    if (entry.subject.empty()) entry.subject = sighting.subject;
    note_lost_at(entry, sighting.committed_at);
    record_source(entry, source, "found in " + std::string(name));
    note_unverified(entry, unverified);
  }
}

}  // namespace

Result<void> scan_head_reflog(EntryMap& map) {
  VNT_TRY(const auto sightings, git::ops::head_reflog_sightings(map.ctx(), kReflogEntries));
  scan_reflog_sightings(map, sightings, LostWorkSource::Reflog, "HEAD reflog");
  return {};
}

Result<void> scan_stash_reflog(EntryMap& map) {
  VNT_TRY(const auto sightings, git::ops::stash_reflog_sightings(map.ctx()));
  scan_reflog_sightings(map, sightings, LostWorkSource::StashReflog, "stash reflog");
  return {};
}

Result<void> scan_preserved_refs(EntryMap& map) {
  VNT_TRY(const auto refs, git::ops::list_dated_refs(map.ctx(), "refs/vantorel/"));
  for (const git::DatedRef& ref : refs) {
    // Listed even when a branch contains it: the ref is the program's own safety copy.
    LostWorkEntry& entry = map.entry(ref.object_id);
    note_lost_at(entry, ref.created_at);
    record_source(entry, LostWorkSource::VantorelTempRef, "preserved under " + ref.name);
    if (std::find(entry.reachable_from.begin(), entry.reachable_from.end(), ref.name) ==
        entry.reachable_from.end())
      entry.reachable_from.push_back(ref.name);
  }
  return {};
}

Result<void> scan_sibling_worktrees(EntryMap& map) {
  VNT_TRY(const auto worktrees, git::ops::list_worktrees(map.ctx()));
  std::optional<std::optional<std::string>> own_head;  // asked once, when first needed
  for (const git::WorktreeInfo& worktree : worktrees) {
    if (worktree.path.empty() || worktree.head_oid.empty()) continue;
    if (!own_head) {
      // An unborn HEAD skips no worktree as the own one.
      VNT_TRY(auto own, git::ops::rev_parse_head(map.ctx()));
      own_head = std::move(own);
    }
    if (*own_head && **own_head == worktree.head_oid) continue;
    bool skip = false;
    const auto unverified = map.unverified_or_skip(worktree.head_oid, false, skip);
    if (skip) continue;
    LostWorkEntry& entry = map.entry(worktree.head_oid);
    record_source(entry, LostWorkSource::SiblingClone, "tip of sibling worktree " + worktree.path);
    note_unverified(entry, unverified);
  }
  return {};
}

}  // namespace vnt::lost_work::detail
