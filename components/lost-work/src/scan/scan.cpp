// One scan: the passes in their fixed order, then each entry described, explained and ranked.
#include <algorithm>

#include "scan/passes.h"
#include "vantorel/lost-work/lost-work.h"

namespace vnt::lost_work {

// The passes share one map, so their order fixes the order of the reasons in each entry. A failing
// pass returns its error at once and no partial list comes out.
Result<std::vector<LostWorkCandidate>> scan(const git::GitContext& ctx,
                                            std::string_view repository_id,
                                            const flight::FlightRecorder& flight_recorder,
                                            const checkpoint::CheckpointStore& checkpoints,
                                            bool deep) {
  detail::EntryMap map(ctx);
  VNT_TRY_VOID(detail::scan_head_reflog(map));
  VNT_TRY_VOID(detail::scan_stash_reflog(map));
  VNT_TRY_VOID(detail::scan_flight_recorder(map, flight_recorder, repository_id));
  VNT_TRY_VOID(detail::scan_preserved_refs(map));
  VNT_TRY_VOID(detail::scan_capsule_bundles(map, checkpoints, repository_id));
  // Runs after the reflog, flight, ref and capsule passes because it looks at the sources they
  // recorded to set only_dangling.
  if (deep) VNT_TRY_VOID(detail::scan_unreachable_objects(map));
  VNT_TRY_VOID(detail::scan_sibling_worktrees(map));

  std::vector<LostWorkCandidate> candidates;
  candidates.reserve(map.entries().size());
  for (const auto& [oid, found] : map.entries()) {
    // The map is handed out as const, and describe_candidate changes the entry and adds to its
    // counts, so it works on a copy, once per entry.
    LostWorkEntry entry = found;
    describe_candidate(ctx, entry);
    candidates.push_back(explain_candidate(entry, repository_id));
  }
  rank_candidates(candidates);
  return candidates;
}

LostWorkCandidate explain_candidate(const LostWorkEntry& entry, std::string_view repository_id) {
  LostWorkCandidate candidate;
  // An oid shorter than twelve characters is used whole: "abc" gives "lw-abc".
  candidate.id = "lw-" + entry.oid.substr(0, 12);
  candidate.repository_id = std::string(repository_id);
  candidate.oid = entry.oid;
  candidate.subject = entry.subject;
  candidate.author = entry.author;
  candidate.committed_at = entry.author_date;
  // Without a recorded loss time the author date stands in; it may be empty as well.
  candidate.lost_at = entry.lost_at.empty() ? entry.author_date : entry.lost_at;
  candidate.sources.assign(entry.sources.begin(), entry.sources.end());
  candidate.rank_reasons = entry.rank_reasons;
  candidate.changed_files = entry.changed_files;
  candidate.additions = entry.additions;
  candidate.deletions = entry.deletions;
  candidate.reachable_from = entry.reachable_from;
  if (entry.only_dangling) candidate.completeness_note = std::string(kOnlyDanglingNote);
  candidate.unverified = entry.unverified;
  return candidate;
}

// Sorts by committed_at compared as text, greater first, so candidates without a date come last.
// Weight only decides between equal dates.
void rank_candidates(std::vector<LostWorkCandidate>& candidates) {
  const auto weight = [](const LostWorkCandidate& c) {
    // A reason counts twice as much as a source: 2 sources and 4 reasons weigh 10 + 40 = 50, ahead
    // of 3 sources and 3 reasons with 15 + 30 = 45.
    return 5 * c.sources.size() + 10 * c.rank_reasons.size();
  };
  // Being stable, the sort leaves full ties in the order scan built them, ascending by oid.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const LostWorkCandidate& a, const LostWorkCandidate& b) {
                     if (a.committed_at != b.committed_at) return a.committed_at > b.committed_at;
                     return weight(a) > weight(b);
                   });
}

}  // namespace vnt::lost_work
