/*
 * Lists branches, remote-tracking branches and tags with their upstream state, and condenses the
 * references and HEAD into one text that callers can compare to notice a change.
 */
#include "ops/history/commit_runs.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {

Result<std::vector<GitRef>> list_refs_with_upstream(const GitContext& ctx) {
  VNT_TRY(GitOutput out,
          run_git(ctx,
                  {"for-each-ref",
                   "--format=%(refname)%00%(objectname)%00%(upstream)%00%(upstream:track)",
                   "refs/heads", "refs/remotes", "refs/tags"},
                  {}));
  return parse_ref_list_with_tracking(lossy_utf8_string(out.stdout_bytes));
}

Result<std::string> ref_state_fingerprint(const GitContext& ctx) {
  // refs/replace is included because a replacement changes the history Git shows while every
  // branch and tag stays put.
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"for-each-ref", "--format=%(refname)%00%(objectname)",
                                  "refs/heads", "refs/remotes", "refs/tags", "refs/replace"},
                                 {}));
  // HEAD is read separately, since a detached HEAD can move without any listed reference changing.
  VNT_TRY(auto head, detail::head_commit(ctx));
  return "HEAD=" + head.value_or("(unborn)") + "\n" + lossy_utf8_string(out.stdout_bytes);
}

}  // namespace vnt::git::ops
