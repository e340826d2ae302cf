// Plan rules of the stash operations. An entry is chosen by position and pinned by the id
// the user reviewed, so a plan confirmed after the list shifted cannot act on another one.
#include <string>

#include "families/stash/stash.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::plan {

// Fills the plan draft for a stash operation: preconditions, summary, risk, rollback and
// checkpoint text. Create and clear concern the whole stash and return early with their drafts
// complete. The operations on a single entry first resolve the chosen position and compare it with
// the reviewed id, then set their own wording and risk, and share the last lines. Unmet conditions
// are recorded as failed preconditions, while failed reads and missing required parameters end
// planning with an error.
Result<void> plan_stash(const PlanInputs& in, PlanDraft& draft) {
  if (in.type == OperationType::StashCreate) {
    VNT_TRY(const gitops::WorkingTreeCounts counts, in.counts());
    // Conflicted paths are left out of the sum. Counts of 2 staged, 1 unstaged and 3 untracked
    // give 6.
    const uint64_t changed = counts.staged + counts.unstaged + counts.untracked;
    draft.preconditions.push_back({"There are local changes to stash", changed > 0});
    // An empty tip is normal here, as the first stash has no refs/stash before it.
    VNT_TRY(auto stash_tip, gitops::rev_parse_verify(in.ctx, "refs/stash"));
    // The new value is left empty because the stash commit's id does not exist until Git creates
    // it. The old one matters later: check_stash_create compares the live ref with the before
    // value of a refs/stash movement.
    draft.ref_movements.push_back({"refs/stash", std::move(stash_tip), std::nullopt});
    draft.summary = std::to_string(changed) +
                    " changed file(s) are set aside as a new stash entry; your worktree becomes "
                    "clean.";
    draft.working_tree_implication =
        "Tracked modifications are reverted from the worktree (kept in the stash).";
    draft.rollback_plan.available = true;
    draft.rollback_plan.steps = {"Apply and drop the stash entry created"};
    draft.simulation_confidence = SimulationConfidence::Deterministic;
    draft.checkpoint_scope = std::string(gitops::kNoCheckpointText);
    draft.risk = RiskLevel::Safe;
    return Ok{};
  }
  if (in.type == OperationType::StashClear) {
    VNT_TRY(const auto entries, git::ops::list_stashes(in.ctx));
    const std::size_t count = entries.size();
    // An empty list still produces a plan, with this precondition false, rather than an error.
    draft.preconditions.push_back({"At least one stash entry exists", count > 0});
    draft.summary = "Permanently remove all " + std::to_string(count) + " stash " +
                    (count == 1 ? "entry" : "entries") + ".";
    draft.working_tree_implication = "Your working tree is not touched.";
    draft.rollback_plan.available = true;
    draft.rollback_plan.steps = {
        "Restore refs/stash and its reflog (every entry) from the checkpoint"};
    draft.simulation_confidence = SimulationConfidence::Deterministic;
    draft.risk = RiskLevel::Destructive;
    // Derived from the risk, so the risk has to be set first.
    draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(*draft.risk));
    return Ok{};
  }

  const std::optional<std::string> raw = gitops::param_raw(in.parameters, "index");
  std::string index(raw ? text::trim_unicode_whitespace(*raw) : std::string_view());
  // A missing or blank index means the newest entry, stash@{0}. Surrounding whitespace is trimmed
  // first, so " 2 " selects stash@{2}.
  if (index.empty()) index = "0";
  const std::string stash_ref = "stash@{" + index + "}";
  VNT_TRY(const std::optional<std::string> tip, gitops::rev_parse_verify(in.ctx, stash_ref));
  VNT_TRY(auto reviewed, gitops::param_required(in.parameters, "stashOid"));
  draft.preconditions.push_back({"Stash entry " + stash_ref + " exists", tip.has_value()});
  // Positions shift when entries are added or removed. If entry A was reviewed at stash@{0} and a
  // new stash B is then saved, stash@{0} resolves to B, the ids differ and this fails. Testing tip
  // first avoids reading an empty value when the position does not exist.
  draft.preconditions.push_back(
      {"The selected stash entry still resolves to the object reviewed before confirmation",
       tip && *tip == reviewed});

  if (in.type == OperationType::StashBranch) {
    VNT_TRY(auto branch, gitops::param_required(in.parameters, "branch"));
    // Looks under refs/heads/ only, so a tag or remote branch of the same name does not count as
    // taken.
    VNT_TRY(const auto taken, gitops::rev_parse_verify(in.ctx, "refs/heads/" + branch));
    draft.preconditions.push_back(
        {"No local branch named \"" + branch + "\" exists", !taken.has_value()});
    draft.risk = RiskLevel::Caution;
    draft.summary = "Create branch \"" + branch + "\" at the stash base, apply stash entry " +
                    index + ", and drop it only if Git applies it successfully.";
    draft.working_tree_implication =
        "HEAD switches to the new branch and its working tree receives the saved changes. "
        "Conflicts stop for resolution without dropping the stash.";
    draft.rollback_plan.steps = {
        "Switch back to the original branch and delete the new branch after checking its "
        "applied changes."};
    draft.simulation_confidence = SimulationConfidence::High;
  } else if (in.type == OperationType::StashDrop) {
    draft.risk = RiskLevel::Destructive;
    draft.summary = "Stash entry " + index +
                    " is dropped. Its changes remain findable via the stash reflog until it "
                    "expires.";
    draft.working_tree_implication = "Your worktree is not touched.";
    draft.rollback_plan.steps = {"Restore refs/stash and its reflog (every entry) from the checkpoint"};
    // Dropping involves no merge of content, unlike apply and branch, which can stop on conflicts
    // and are rated High instead.
    draft.simulation_confidence = SimulationConfidence::Deterministic;
  } else {
    // Pop is an apply with a flag, not a type of its own, and changes only the summary here. Risk
    // and rollback are the same either way.
    const bool pop = gitops::param_flag(in.parameters, "pop");
    draft.risk = RiskLevel::Caution;
    draft.summary = "Stash entry " + index + " is applied to your worktree" +
                    (pop ? " and dropped on success" : "") + ".";
    draft.working_tree_implication =
        "Conflicts are possible if files changed since the stash was created.";
    draft.rollback_plan.steps = {"Reset the worktree from the journal's pre-state"};
    draft.simulation_confidence = SimulationConfidence::High;
  }
  // Reached by branch, drop and apply. Each has set the risk above, which this dereference depends
  // on, so a new branch in the chain must set it too.
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(*draft.risk));
  draft.rollback_plan.available = true;
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
