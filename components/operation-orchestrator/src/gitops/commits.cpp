// Probes of commits, ranges and counts.
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/base/text.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

// Zero is also the answer for text that is no count: empty text, a stray character or a number
// above max all give 0, so a caller cannot tell them from a real zero. One leading '+' is dropped;
// a second one fails the digit test.
uint64_t read_decimal_count(std::string_view text, uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so that value * 10 + digit is never formed past the limit. With
    // max 255 and value 25, the digit 5 passes, as 250 / 10 is 25, and gives 255; the digit 6 is
    // refused, as 249 / 10 is 24.
    if (value > (max - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

Result<uint32_t> count_revisions(const git::GitContext& ctx, std::string_view range) {
  return git::ops::count_revisions(ctx, range);
}

Result<std::pair<uint32_t, uint32_t>> ahead_behind(const git::GitContext& ctx,
                                                   std::string_view upstream) {
  return ahead_behind_of(ctx, "HEAD", true, upstream);
}

Result<std::pair<uint32_t, uint32_t>> ahead_behind_of(const git::GitContext& ctx,
                                                      std::string_view local, bool local_is_born,
                                                      std::string_view upstream) {
  const std::string theirs(upstream);
  if (!local_is_born) {
    // With no local commit there is no range to form, so every commit reachable from the upstream
    // counts as behind: an upstream of three commits gives {0, 3}.
    VNT_TRY(const uint32_t behind, count_revisions(ctx, theirs));
    return std::pair<uint32_t, uint32_t>{0, behind};
  }
  const std::string ours(local);
  // "X..Y" counts what Y reaches and X does not, so swapping the ends turns ahead into behind. Two
  // local commits and five upstream ones since the fork give {2, 5}.
  VNT_TRY(const uint32_t ahead, count_revisions(ctx, theirs + ".." + ours));
  VNT_TRY(const uint32_t behind, count_revisions(ctx, ours + ".." + theirs));
  return std::pair{ahead, behind};
}

Result<std::vector<CommitLine>> commits_in_range(const git::GitContext& ctx, std::string_view base,
                                                 std::string_view tip, std::size_t limit) {
  return git::ops::commits_in_range(ctx, base, tip, limit);
}

Result<UnreachableSample> unreachable_commits(const git::GitContext& ctx, std::string_view tip,
                                              const std::vector<std::string>& refs,
                                              const std::vector<std::string>& extra) {
  std::vector<std::string> excluded = refs;
  excluded.insert(excluded.end(), extra.begin(), extra.end());
  // A failed count would read as nothing lost.
  UnreachableSample sample;
  // The total is counted apart from the sample, which asks for ten commits at most: with 25
  // commits lost, total is 25 while the list stays short. Take the number from total, not from the
  // list's size.
  VNT_TRY(sample.total, git::ops::count_commits_excluding(ctx, tip, excluded));
  VNT_TRY(sample.commits, git::ops::newest_commits_excluding(ctx, tip, excluded, 10));
  return sample;
}

Result<std::vector<std::string>> read_commit_parents(const git::GitContext& ctx,
                                                     std::string_view commit) {
  VNT_TRY_VOID(validate_git_argument(commit, "commit id"));
  VNT_TRY(std::vector<std::string> ids, git::ops::commit_and_parents(ctx, commit));
  if (ids.empty())
    return git_operation_error("commit basis",
                               "Git did not return the commit while reading its parent set.");
  if (!is_full_object_id(ids.front()))
    return git_operation_error("commit basis",
                               "Git returned an invalid commit object id while reading parents.");
  // The first id is the commit itself, checked above, and the rest are its parents. A root commit
  // leaves an empty list, which is a valid answer and not an error.
  ids.erase(ids.begin());
  for (const std::string& parent : ids)
    if (!is_full_object_id(parent))
      return git_operation_error("commit basis", "Git returned an invalid parent object id.");
  return ids;
}

// False covers a refused argument and a query that failed as well as an unsigned commit; only true
// is a definite answer.
bool commit_has_signature(const git::GitContext& ctx, std::string_view commit) {
  if (!validate_git_argument(commit, "commit id")) return false;
  const auto is_signed = git::ops::commit_is_signed(ctx, commit);
  return is_signed && *is_signed;
}

}  // namespace vnt::orchestrator::gitops
