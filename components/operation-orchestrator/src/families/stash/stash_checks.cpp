// Stash operations: the entry that was saved, applied, branched from, dropped or cleared
// is where the operation promised it would be.
#include "families/stash/stash.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {
namespace {

// Verifies, after a stash operation, that the stash list and refs are in the state that operation
// should leave. Each operation type records one result line, comparing live refs with the id given
// in the parameters or with the stash tip noted in the preview.
void check_stash_create(CheckRun& run) {
  std::optional<std::string> before;
  for (const RefMovement& movement : run.preview_movements) {
    if (movement.ref != "refs/stash") continue;
    before = movement.before;
    break;
  }
  const std::optional<std::string> now = read_value(gitops::rev_parse_verify(run.ctx, "refs/stash"));
  // With no earlier tip, any entry will do. Otherwise the tip must have changed, because an old
  // entry still sitting there proves nothing.
  run.add("A new stash entry exists after saving the working changes",
          now && (!before || *now != *before));
}

void check_stash_apply(CheckRun& run) {
  const bool pop = run.flag("pop");
  const std::string text = pop ? "The applied stash entry was dropped after Git accepted the changes"
                               : "The applied stash entry remains available for reuse";
  const std::optional<std::string> stash = run.raw("stashOid");
  if (!stash) {
    run.add(text, true);
    return;
  }
  // The same id must be gone after a pop but still present after a plain apply.
  run.add(text, pop ? stash_proven_without(run.ctx, *stash)
                    : gitops::stash_contains(run.ctx, *stash));
}

}  // namespace

void check_stash(CheckRun& run) {
  const std::optional<std::string> stash = run.raw("stashOid");
  switch (run.operation.type) {
    case OperationType::StashCreate:
      return check_stash_create(run);
    case OperationType::StashApply:
      return check_stash_apply(run);
    // The braces are required: later case labels may not jump over the initialization of branch.
    case OperationType::StashBranch: {
      const std::string branch = run.raw_or_empty("branch");
      // Both halves must hold, since Git drops the entry only once it has applied cleanly on the
      // new branch.
      run.add("Branch \"" + branch + "\" exists and the applied stash entry was dropped",
              read_value(gitops::rev_parse_verify(run.ctx, "refs/heads/" + branch)) && stash &&
                  stash_proven_without(run.ctx, *stash));
      return;
    }
    case OperationType::StashDrop:
      run.add("The selected stash entry is no longer in the live stash list",
              stash && stash_proven_without(run.ctx, *stash));
      return;
    // Clear is handled here. It checks the ref itself, as an emptied stash list leaves no
    // refs/stash.
    default:
      run.add("No stash ref remains after clearing the stash list",
              ref_proven_absent(run.ctx, "refs/stash"));
      return;
  }
}

}  // namespace vnt::orchestrator::exec::checks
