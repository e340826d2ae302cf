// What one ref has that another lacks: the common ancestor, the commits between them and the
// files changed since the common ancestor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {

// At most this many commits of a comparison are listed; commit_count still counts them all.
inline constexpr uint32_t kCompareMaxCommits = 500;

struct CompareSummary {
  std::string base_ref;  // as the caller gave it
  std::string head_ref;
  std::string base_oid;  // resolved once; every later run uses these ids
  std::string head_oid;
  std::optional<std::string> merge_base_oid;  // absent for unrelated histories
  uint32_t commit_count = 0;                  // reachable from head and not from base
  std::vector<CommitSummary> commits;         // at most kCompareMaxCommits, children first
  bool commits_truncated = false;
  std::vector<ChangedFile> changed_files;     // merge base to head
  uint64_t additions = 0;
  uint64_t deletions = 0;

  friend bool operator==(const CompareSummary&, const CompareSummary&) = default;
};

// Where one revision stands against another.
struct RevisionStanding {
  std::optional<std::string> merge_base;  // their best common ancestor; absent if unrelated
  uint32_t ahead = 0;                     // commits the branch reaches and the base does not
  uint32_t behind = 0;                    // commits the base reaches and the branch does not

  friend bool operator==(const RevisionStanding&, const RevisionStanding&) = default;
};

namespace ops {

// The best common ancestor of two revisions (`merge-base --end-of-options <a> <b>`); absent
// where Git says there is none (exit 1, nothing said: unrelated histories). Any other end of
// the run, an answer that is no full object id included, is VNT-GIT-RUNTIME-0003.
Result<std::optional<std::string>> merge_base(const GitContext& ctx, std::string_view a,
                                              std::string_view b);

// Where `branch` stands against `base`, in two runs: `merge-base --end-of-options <base>
// <branch>` and `rev-list --left-right --count --end-of-options <base>...<branch>`. Absent
// where merge-base says either names no commit (exit 128 saying only that: no such name, an
// object that is no commit, a reflog entry past its end); a text holding ".." is resolved
// alone first, since rev-list would read it as a range. Every other end of a run, and counts
// that are not two decimal numbers, are the error they are.
Result<std::optional<RevisionStanding>> revision_standing(const GitContext& ctx,
                                                          std::string_view base,
                                                          std::string_view branch);

// What `head` changed since its common ancestor with `base`, the files `diff base...head`
// lists, in Git's order, with line counts (renames found, as in a commit's detail). Absent
// where Git says there is nothing to compare: `base` or `head` names no commit (a root
// commit's "<id>^", a text that is no revision; read from merge-base's answer as for
// revision_standing) or the two have no common ancestor. Both are passed as revisions, never
// as options: a head that is no full id is resolved first, so the diff names ids only. Every
// failed run is the error it is.
Result<std::optional<std::vector<DiffstatEntry>>> changes_since_merge_base(
    const GitContext& ctx, std::string_view base, std::string_view head);

// Refs that resolve_comparison_ref refuses are VNT-OPERATION-0002 before anything else runs;
// merge_base's errors and every runner error are returned.
Result<CompareSummary> compare_refs(const GitContext& ctx, std::string_view base_ref,
                                    std::string_view head_ref);

}  // namespace ops
}  // namespace vnt::git
