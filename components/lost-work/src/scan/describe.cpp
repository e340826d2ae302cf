// Describing one entry: who wrote it and when, what it changed, and the reasons its age and
// message give for bringing it back.
#include <charconv>
#include <limits>
#include <string>

#include "git_reads.h"
#include "vantorel/base/text.h"
#include "vantorel/lost-work/lost-work.h"

namespace vnt::lost_work {
namespace {

constexpr uint64_t kSecondsPerDay = 86400;
constexpr uint64_t kRecentDays = 7;

// An optional "+" and decimal digits; anything else (a binary file's "-", an overflow)
// counts as 0.
uint64_t read_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

void add_line_counts(std::string_view numstat, LostWorkEntry& entry) {
  for (const std::string_view piece : detail::split(numstat, '\0')) {
    const std::size_t tab = piece.find('\t');
    if (tab == std::string_view::npos) continue;  // a rename's old or new name
    const std::string_view rest = piece.substr(tab + 1);
    entry.additions += read_count(piece.substr(0, tab));
    entry.deletions += read_count(rest.substr(0, rest.find('\t')));
    ++entry.changed_files;
  }
}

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
  if (detail::is_hex(entry.oid)) {
    const auto shown = detail::read_git(ctx, {"show", "-s", "--format=%an%x1f%aI%x1f%s", entry.oid});
    if (shown) {
      const std::string text(text::trim_unicode_whitespace(detail::output_text(*shown)));
      const std::vector<std::string_view> parts = detail::split(text, '\x1f');
      if (parts.size() >= 3) {
        entry.author = std::string(parts[0]);
        entry.author_date = std::string(parts[1]);
        entry.subject = std::string(parts[2]);
      }
    }
    const auto numstat =
        detail::read_git_strict(ctx, {"show", "--numstat", "-z", "--format=", entry.oid});
    if (numstat) add_line_counts(detail::output_text(*numstat), entry);
  }
  add_age_reason(entry);
  if (entry.subject.empty()) return;
  entry.rank_reasons.push_back("has a commit message");
  if (entry.subject.size() >= 7 && entry.subject.starts_with("WIP on "))
    entry.rank_reasons.push_back("stash-shaped merge commit (WIP)");
}

}  // namespace vnt::lost_work
