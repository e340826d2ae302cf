// The passes that read references: the HEAD and stash reflogs, the refs the program keeps
// under refs/vantorel/, and the heads of sibling worktrees.
#include <optional>
#include <string>

#include "git_reads.h"
#include "scan/passes.h"
#include "vantorel/base/text.h"

namespace vnt::lost_work::detail {
namespace {

constexpr std::string_view kReflogFormat = "--format=%H%x1f%gs%x1f%cI";

// One reflog line per movement: id, reflog subject, committer date.
void scan_reflog_lines(EntryMap& map, std::string_view listing, LostWorkSource source,
                       std::string_view name) {
  for (std::string_view line : text::split_lines(listing)) {
    const std::vector<std::string_view> fields = split(line, '\x1f');
    if (fields.size() < 3 || fields[0].size() < 7 || !is_hex(fields[0])) continue;
    if (map.reachable(fields[0]).value_or(true)) continue;
    LostWorkEntry& entry = map.entry(fields[0]);
    if (entry.subject.empty()) entry.subject = std::string(fields[1]);
    note_lost_at(entry, fields[2]);
    record_source(entry, source, "found in " + std::string(name));
  }
}

}  // namespace

void scan_head_reflog(EntryMap& map) {
  const auto listed = read_git(map.ctx(), {"reflog", std::string(kReflogFormat), "-n",
                                           std::to_string(kReflogEntries)});
  if (!listed) return;
  scan_reflog_lines(map, output_text(*listed), LostWorkSource::Reflog, "HEAD reflog");
}

void scan_stash_reflog(EntryMap& map) {
  const auto listed = read_git(map.ctx(), {"stash", "list", std::string(kReflogFormat)});
  if (!listed) return;
  scan_reflog_lines(map, output_text(*listed), LostWorkSource::StashReflog, "stash reflog");
}

void scan_preserved_refs(EntryMap& map) {
  const auto listed = read_git_strict(
      map.ctx(), {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(creatordate:iso8601)",
                  "refs/vantorel/"});
  if (!listed) return;
  const std::string listing = output_text(*listed);
  for (std::string_view line : text::split_lines(listing)) {
    const std::vector<std::string_view> fields = split(line, '\0');
    if (fields.size() < 3) continue;
    // Listed even when a branch contains it: the ref is the program's own safety copy.
    LostWorkEntry& entry = map.entry(fields[1]);
    note_lost_at(entry, fields[2]);
    const std::string ref(fields[0]);
    record_source(entry, LostWorkSource::VantorelTempRef, "preserved under " + ref);
    if (std::find(entry.reachable_from.begin(), entry.reachable_from.end(), ref) ==
        entry.reachable_from.end())
      entry.reachable_from.push_back(ref);
  }
}

void scan_sibling_worktrees(EntryMap& map) {
  const auto listed = read_git_strict(map.ctx(), {"worktree", "list", "--porcelain", "-z"});
  if (!listed) return;
  const std::string listing = output_text(*listed);
  std::optional<std::optional<std::string>> own_head;  // asked once, when first needed
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find(std::string_view("\0\0", 2), start);
    if (end == std::string::npos) end = listing.size();
    const std::string_view record = std::string_view(listing).substr(start, end - start);
    start = end + 2;

    std::string_view path, head;
    for (const std::string_view line : split(record, '\0')) {
      if (line.size() > 8 && line.starts_with("worktree ")) path = line.substr(9);
      if (line.size() >= 5 && line.starts_with("HEAD ")) head = line.substr(5);
    }
    if (path.empty() || head.empty()) continue;
    if (!own_head) {
      // A HEAD that does not resolve (an unborn branch) skips no worktree as the own one.
      const auto own = read_git_strict(map.ctx(), {"rev-parse", "HEAD"});
      own_head = own ? std::optional<std::string>(std::string(
                           text::trim_unicode_whitespace(output_text(*own))))
                     : std::nullopt;
    }
    if (*own_head && **own_head == head) continue;
    if (map.reachable(head).value_or(true)) continue;
    record_source(map.entry(head), LostWorkSource::SiblingClone,
                  "tip of sibling worktree " + std::string(path));
  }
}

}  // namespace vnt::lost_work::detail
