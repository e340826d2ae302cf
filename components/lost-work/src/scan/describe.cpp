// Describing one entry: who wrote it and when, what it changed, and the reasons its age and
// message give for bringing it back.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/lost-work/lost-work.h"

namespace vnt::lost_work {
namespace {

constexpr uint64_t kSecondsPerDay = 86400;
constexpr uint64_t kRecentDays = 7;

void add_age_reason(LostWorkEntry& entry) {
  const std::optional<uint64_t> written = parse_utc_timestamp(entry.author_date);
  if (!written) return;
  const std::optional<uint64_t> now = parse_utc_timestamp(now_utc_text());
  const uint64_t days = now && *now > *written ? (*now - *written) / kSecondsPerDay : 0;
  if (days <= kRecentDays) entry.rank_reasons.push_back("recent (" + std::to_string(days) + " day(s) old)");
}

}  // namespace

void describe_candidate(const git::GitContext& ctx, LostWorkEntry& entry) {
  // Every id in the map came from Git or from the program's own records; one that is not
  // hexadecimal is not handed to Git as a revision.
  if (text::is_hex(entry.oid)) {
    // A commit Git cannot describe keeps the texts its sightings gave.
    if (const auto shown = git::ops::commit_byline(ctx, entry.oid); shown && *shown) {
      entry.author = (*shown)->author;
      entry.author_date = (*shown)->author_date;
      entry.subject = (*shown)->subject;
    }
    if (const auto counts = git::ops::commit_line_counts(ctx, entry.oid)) {
      entry.additions += counts->additions;
      entry.deletions += counts->deletions;
      entry.changed_files += counts->changed_files;
    }
  }
  add_age_reason(entry);
  if (entry.subject.empty()) return;
  entry.rank_reasons.push_back("has a commit message");
  if (entry.subject.size() >= 7 && entry.subject.starts_with("WIP on "))
    entry.rank_reasons.push_back("stash-shaped merge commit (WIP)");
}

}  // namespace vnt::lost_work
