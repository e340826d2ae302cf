// What a commit or an amend must leave: a new HEAD with the promised parents on the ref the
// preview named, the tree that was reviewed, and the requested signature and branch.
#include "families/commit/commit.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {
namespace {

// Judges the repository after a commit or amend by comparing what Git now reports with the run's
// parameters and previewed ref movements. check_commit settles which commit HEAD stood on before,
// has expected_parents turn that into the parent list to demand, and then records its findings on
// the run. An unmoved HEAD, wrong parents or a misplaced ref also set run.failed. The parent list
// is optional: unset means unknown and cannot hold, while an empty list demands a root commit.
struct ExpectedParents {
  std::optional<std::vector<std::string>> parents;
  std::string description;
};

ExpectedParents expected_parents(const CheckRun& run,
                                 const std::optional<std::string>& before_head) {
  if (run.operation.type == OperationType::Amend) {
    ExpectedParents expected{std::nullopt,
                             "The amended commit preserves the complete original parent set"};
    // Without beforeParents the list stays unset, so an amend whose original parents were not
    // recorded fails the parent check instead of passing as a root commit.
    if (auto listed = run.raw("beforeParents")) expected.parents = commands::split_comma_list(*listed);
    return expected;
  }
  if (before_head)
    return {std::vector<std::string>{*before_head},
            "The new commit has exactly the previous HEAD as its parent"};
  return {std::vector<std::string>{}, "The initial commit has zero parents"};
}

}  // namespace

void check_commit(CheckRun& run) {
  std::optional<std::string> before_head = run.raw("beforeHead");
  // The caller's beforeHead wins, and the first previewed movement stands in for it. If that has
  // no earlier id either, the commit is taken to be an initial one and must have no parents.
  if (!before_head && !run.preview_movements.empty())
    before_head = run.preview_movements.front().before;

  if (before_head) {
    const bool unchanged = run.head_commit && *run.head_commit == *before_head;
    run.note("HEAD moved to a new commit object", run.head_commit && !unchanged);
    // A HEAD that could not be read does not count as unchanged. It fails further down, where
    // parents_hold and ref_holds both stay false.
    if (unchanged) run.failed = true;
  }

  const ExpectedParents expected = expected_parents(run, before_head);
  bool parents_hold = false;
  if (expected.parents && run.head_commit) {
    auto actual = gitops::read_commit_parents(run.ctx, *run.head_commit);
    // Whole lists are compared, so order counts: a merge recorded with parents A,B does not match
    // B,A.
    parents_hold = actual && *actual == *expected.parents;
  }
  run.note(expected.description, parents_hold);

  bool ref_holds = false;
  if (run.preview_movements.empty()) {
    run.add("The resulting commit ref is known", false);
  } else {
    const std::string& ref = run.preview_movements.front().ref;
    ref_holds = run.head_commit && head_and_ref_point_to(run.ctx, ref, *run.head_commit);
    run.note("HEAD and " + ref + " point to the resulting commit", ref_holds);
  }
  // The new id is entered only once the ref was seen to hold the commit, so a failed update is not
  // reported as a completed movement.
  if (ref_holds && !run.operation.affected_refs.empty())
    run.operation.affected_refs.front().after = run.head_commit;
  if (!parents_hold || !ref_holds) run.failed = true;

  const bool message_only = run.flag("messageOnly");
  if (auto expected_tree = run.raw("expectedTree")) {
    const std::optional<std::string> tree = read_value(gitops::rev_parse_verify(run.ctx, "HEAD^{tree}"));
    run.add(message_only ? "The rewritten commit preserves the original checked-out tree"
                         : "The committed tree matches the submitted index",
            tree && *tree == *expected_tree);
  }
  if (message_only) {
    const std::optional<std::string> recorded = run.raw("messageOnlyIndexTree");
    auto index_tree = git::ops::write_index_snapshot_tree(run.ctx);
    // A missing recorded tree or a failed snapshot counts as a changed index, not as a skipped
    // check.
    run.add("The staged index remains unchanged by the message-only amend",
            recorded && index_tree && *index_tree == *recorded);
  }
  if (run.flag("sign")) {
    run.add("The resulting commit contains the requested Git signature",
            run.head_commit && gitops::commit_has_signature(run.ctx, *run.head_commit));
  }
  if (auto branch = run.raw("newBranchName")) {
    run.add("HEAD is attached to the requested branch " + *branch,
            read_value(gitops::current_branch(run.ctx)) == *branch);
  }
}

}  // namespace vnt::orchestrator::exec::checks
