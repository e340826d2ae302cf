// Every reference with the object it names, the upstreams Git derives for the branches, and
// whether there is any reference at all.
#include "vantorel/git-native-adapter/refs.h"

#include "cli/answers.h"
#include "cli/cli.h"

namespace vnt::git::ops {

Result<std::vector<RefTarget>> list_ref_targets(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"for-each-ref", "--format=%(refname)%00%(objectname)"}, {}));
  return parse_ref_targets(lossy_utf8_string(out.stdout_bytes));
}

Result<std::vector<BranchUpstream>> list_branch_upstreams(const GitContext& ctx) {
  VNT_TRY(GitOutput out,
          run_git(ctx, {"for-each-ref", "--format=%(refname)%00%(upstream)", "refs/heads"}, {}));
  std::vector<BranchUpstream> upstreams;
  // The same two NUL-separated fields as a reference and its object.
  for (RefTarget& pair : parse_ref_targets(lossy_utf8_string(out.stdout_bytes))) {
    if (pair.object_id.empty()) continue;
    upstreams.push_back({std::move(pair.name), std::move(pair.object_id)});
  }
  return upstreams;
}

Result<bool> has_any_ref(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"for-each-ref", "--count=1", "--format=%(refname)"}, {}));
  return !detail::trimmed_output(out).empty();
}

}  // namespace vnt::git::ops
