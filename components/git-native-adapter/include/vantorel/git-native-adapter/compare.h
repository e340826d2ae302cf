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

namespace ops {

// Refs that resolve_comparison_ref refuses are VNT-OPERATION-0002 before anything else runs;
// a merge base Git cannot compute is VNT-OPERATION-0001; runner errors are returned.
Result<CompareSummary> compare_refs(const GitContext& ctx, std::string_view base_ref,
                                    std::string_view head_ref);

}  // namespace ops
}  // namespace vnt::git
