// The branch groups of postconditions, which read only local configuration and refs: the
// tracking branch and the lost-work recovery branch.
#include "families/branches/branches.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {

// Reads the upstream once and judges it by operation type. For removal, an empty value must be
// backed by upstream_proven_absent, since read_value also returns empty on a failed read. For
// setting, it must equal remote and branch joined by a slash, such as "origin/main".
void check_branch_tracking(CheckRun& run) {
  const std::string branch = run.raw_or_empty("branch");
  const std::optional<std::string> upstream = read_value(gitops::branch_upstream(run.ctx, branch));
  if (run.operation.type == OperationType::BranchUnsetUpstream) {
    run.add("Branch \"" + branch + "\" no longer has a tracking branch",
            !upstream && upstream_proven_absent(run.ctx, branch));
    return;
  }
  const std::string expected = run.raw_or_empty("remote") + "/" + run.raw_or_empty("upstreamBranch");
  run.add("Branch \"" + branch + "\" now tracks \"" + expected + "\"", upstream == expected);
}

// Passes when the branch tip and the candidate, peeled to a commit, have the same id. Both must
// resolve first, because two empty results would otherwise compare as equal.
void check_lost_work_recover(CheckRun& run) {
  const std::string branch = run.raw_or_empty("branchName");
  const auto candidate =
      read_value(gitops::rev_parse_verify(run.ctx, run.raw_or_empty("candidateOid") + "^{commit}"));
  const auto tip = read_value(gitops::rev_parse_verify(run.ctx, "refs/heads/" + branch));
  run.add("Recovery branch \"" + branch + "\" points to the selected lost-work commit",
          candidate && tip && *candidate == *tip);
}

}  // namespace vnt::orchestrator::exec::checks
