/*
 * Collects what the passes find into one entry per commit id and decides which sightings count. A
 * pass first asks unverified_or_skip, then fetches the entry and adds its source, loss time and
 * any failure to it. The answers from Git are kept in two maps beside the entries, so a commit
 * seen by several passes is judged the same way each time.
 */
#include "scan/entries.h"

#include "vantorel/base/text.h"

namespace vnt::lost_work::detail {
namespace {

// Looks the id up in `answers` and runs `ask` only on a miss.
Answer ask_once(std::map<std::string, Answer, std::less<>>& answers, std::string_view oid,
                std::string_view question, const auto& ask) {
  if (const auto known = answers.find(oid); known != answers.end()) return known->second;
  const Result<bool> answer = ask();
  // Starts as Unknown, which is what a failed question leaves in place.
  Answer kept;
  if (answer) {
    kept.kind = *answer ? Answer::Yes : Answer::No;
  } else {
    const VntError& error = answer.error();
    kept.failure = std::string(question) + " could not be checked: " +
                   (error.what_happened.empty() ? error.fmt_display() : error.what_happened);
  }
  // Failures are kept too, so a question Git could not answer is not repeated within the scan.
  answers.emplace(std::string(oid), kept);
  return kept;
}

}  // namespace

// The reference stays valid while later entries are added, because inserting into a std::map moves
// no element.
LostWorkEntry& EntryMap::entry(std::string_view oid) {
  auto found = entries_.find(oid);
  if (found == entries_.end()) {
    found = entries_.emplace(std::string(oid), LostWorkEntry{}).first;
    found->second.oid = std::string(oid);
  }
  return found->second;
}

Answer EntryMap::reachable(std::string_view oid) {
  return ask_once(reachable_, oid, "whether a branch or a tag holds it",
                  [&] { return reachable_from(ctx_, oid); });
}

Answer EntryMap::present(std::string_view oid) {
  return ask_once(present_, oid, "whether the object store holds it",
                  [&] { return object_exists(ctx_, oid); });
}

// The caller must test `skip` before the result: nullopt means either "skipped" or "a verified
// candidate", and a failure text may come back together with skip set.
std::optional<std::string> EntryMap::unverified_or_skip(std::string_view oid, bool needs_object,
                                                        bool& skip) {
  // Only a hexadecimal id names a commit; anything else (a damaged record) is nothing to
  // bring back, and is never handed to Git.
  skip = !text::is_hex(oid);
  if (skip) return std::nullopt;
  if (needs_object) {
    const Answer held = present(oid);
    if (held.kind == Answer::No) {
      skip = true;
      return std::nullopt;
    }
    const Answer reached = reachable(oid);
    if (reached.kind == Answer::Yes) skip = true;
    // When both questions failed, the reachability failure is the one reported.
    if (reached.kind == Answer::Unknown) return reached.failure;
    if (held.kind == Answer::Unknown) return held.failure;
    return std::nullopt;
  }
  const Answer reached = reachable(oid);
  if (reached.kind == Answer::Yes) {
    skip = true;
    return std::nullopt;
  }
  if (reached.kind == Answer::No) return std::nullopt;
  // Git could not say: a commit that is gone (a pruned reflog entry) is nothing to bring
  // back; any other is listed.
  return unverified_or_skip(oid, true, skip);
}

void record_source(LostWorkEntry& entry, LostWorkSource source, std::string reason) {
  // Ten sightings in one reflog give one reason, which keeps repeats from raising the weight in
  // rank_candidates.
  if (entry.sources.insert(source).second) entry.rank_reasons.push_back(std::move(reason));
}

void note_unverified(LostWorkEntry& entry, const std::optional<std::string>& failure) {
  if (failure && !entry.unverified) entry.unverified = failure;
}

// An empty `when` never replaces anything, and any non-empty one replaces an empty lost_at.
void note_lost_at(LostWorkEntry& entry, std::string_view when) {
  if (when > entry.lost_at) entry.lost_at = std::string(when);
}

}  // namespace vnt::lost_work::detail
