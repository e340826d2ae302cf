// Plan rules of the operations that create, delete, rename or configure one ref without
// touching the working tree: the branch operations, lost-work recovery and tag creation.
#include <string>

#include "families/branches/branches.h"
#include "plan/quoting.h"

namespace vnt::orchestrator::plan {
namespace {

constexpr const char* kUntouchedTree = "Your working tree is not touched.";
constexpr const char* kTrackingOnly =
    "Only this branch's local Git tracking configuration changes; commits and files are not "
    "touched.";

// Tells whether a revision names an object. A failed lookup is passed on as an error instead of
// becoming false, so the planners below do not report a name as free merely because Git could not
// be asked.
Result<bool> resolves(const PlanInputs& in, const std::string& revision) {
  VNT_TRY(auto id, gitops::rev_parse_verify(in.ctx, revision));
  return id.has_value();
}

// Shared ending of the two upstream plans. It differs from deterministic_without_checkpoint only
// in the scope text, which says that nothing but local configuration is involved.
void local_config_only(PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = "No checkpoint (local Git configuration only)";
}

// Shared ending of the plans that create or rename a ref without a checkpoint. Branch deletion and
// lost-work recovery set their own risk and scope instead.
void deterministic_without_checkpoint(PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = std::string(gitops::kNoCheckpointText);
}

// Builds the undo text from the upstream as it was before the change, so callers must read that
// value while planning. With "origin/main" and "topic" it ends in "--set-upstream-to=origin/main
// topic".
std::string restore_upstream_step(const std::string& previous, const std::string& branch) {
  return "Restore the previous tracking branch: git branch --set-upstream-to=" + previous + " " +
         branch;
}

}  // namespace

// Plans a new ref and does not run anything. A taken name is recorded as an unmet precondition and
// the plan is still completed, so the reader sees the whole plan along with the reason it cannot
// go ahead. Errors are returned only for a missing parameter or a failed lookup.
Result<void> plan_branch_create(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  // The full "refs/heads/" form keeps a tag or remote-tracking ref of the same short name from
  // counting as this branch.
  const std::string ref = "refs/heads/" + name;
  VNT_TRY(const bool taken, resolves(in, ref));
  draft.preconditions.push_back({in_quotes(name) + " is a valid, unused branch name", !taken});
  const std::string start = gitops::param_optional(in.parameters, "startPoint").value_or("HEAD");
  VNT_TRY(auto start_id, gitops::rev_parse_verify(in.ctx, start));
  // A movement holds the ref, its old id and its new id. The empty old id marks a creation;
  // deletion below uses the reverse, with an empty new id.
  draft.ref_movements.push_back({ref, std::nullopt, std::move(start_id)});
  draft.summary = "New branch " + name + " at " + start + ".";
  draft.working_tree_implication = kUntouchedTree;
  draft.rollback_plan.steps = {"Delete branch " + name};
  draft.rollback_plan.available = true;
  deterministic_without_checkpoint(draft);
  return Ok{};
}

// Risk depends on what the branch alone keeps reachable. Its tip is measured against the other
// refs: no exclusive commits means a safe deletion, while one or more makes it destructive and
// adds a confirmation that must be met through "force".
Result<void> plan_branch_delete(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  const std::string ref = "refs/heads/" + name;
  VNT_TRY(const std::optional<std::string> tip, gitops::rev_parse_verify(in.ctx, ref));
  draft.preconditions.push_back({"Branch " + name + " exists", tip.has_value()});
  VNT_TRY(const auto current, gitops::current_branch(in.ctx));
  draft.preconditions.push_back({"Not the currently checked-out branch", current != name});

  gitops::UnreachableSample only_here;
  // Without a tip there is nothing to walk from. The plan then carries the unmet "exists"
  // precondition and reports no lost commits.
  if (tip) {
    // The branch being deleted must stay out of this list. If it were included, its own tip would
    // reach each of its commits and the count would be zero.
    VNT_TRY(const std::vector<std::string> others, gitops::other_ref_names(in.ctx, ref));
    VNT_TRY(only_here, gitops::unreachable_commits(in.ctx, *tip, others, {}));
  }
  // This list is for display. Risk, summary and precondition text use the separate total, so they
  // do not depend on how many commits are listed here.
  for (const gitops::CommitLine& commit : only_here.commits)
    draft.commits_unreachable.push_back({commit.oid, commit.subject, false});

  draft.risk = RiskLevel::Safe;
  const std::string count = std::to_string(only_here.total);
  // With a total of 3 and no "force", the plan turns destructive and gains the unmet precondition
  // "3 commit(s) exist only on ...". With a total of 0 the flag is not looked at, as there is
  // nothing to confirm.
  if (only_here.total > 0) {
    draft.risk = RiskLevel::Destructive;
    draft.preconditions.push_back(
        {count + " commit(s) exist only on " + name + ": force deletion confirmed",
         gitops::param_flag(in.parameters, "force")});
    draft.alternatives = std::vector<OperationAlternative>{
        {"Keep " + name + " or merge it first", "Nothing is lost; the commits stay reachable.",
         true}};
  }
  draft.ref_movements.push_back({ref, tip, std::nullopt});
  draft.summary = only_here.total > 0
                      ? "Branch " + name + " is deleted. " + count +
                            " commit(s) become unreachable from any branch or tag (recoverable "
                            "via reflog until it expires)."
                      : "Branch " + name + " is deleted; all its commits remain reachable elsewhere.";
  draft.working_tree_implication = kUntouchedTree;
  draft.rollback_plan.steps = {"Recreate " + name + " at its previous tip (recorded in this journal)"};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  // Must come after the risk is final: the scope text is derived from it, and the dereference
  // needs the value to be set.
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(*draft.risk));
  return Ok{};
}

// Describes a rename as one ref disappearing and another appearing at the same id. The tip is read
// once and used for both movements, so the plan shows that no commit changes.
Result<void> plan_branch_rename(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto old_name, gitops::param_required(in.parameters, "oldName"));
  VNT_TRY(auto new_name, gitops::param_required(in.parameters, "newName"));
  VNT_TRY(const std::optional<std::string> tip,
          gitops::rev_parse_verify(in.ctx, "refs/heads/" + old_name));
  draft.preconditions.push_back({"Branch " + in_quotes(old_name) + " exists", tip.has_value()});
  // Renaming an existing branch to its own name also fails this precondition, because the lookup
  // finds that very branch.
  VNT_TRY(const bool taken, resolves(in, "refs/heads/" + new_name));
  draft.preconditions.push_back(
      {"New name " + in_quotes(new_name) + " is not already in use", !taken});
  draft.summary = "Rename branch " + in_quotes(old_name) + " to " + in_quotes(new_name) + ".";
  draft.working_tree_implication = "Only the ref name changes; no commits are rewritten.";
  draft.exact_commands = {"git branch -m " + old_name + " " + new_name};
  // For "old" renamed to "new" at id X, the pair reads: old goes from X to nothing, new goes from
  // nothing to X.
  draft.ref_movements = {{"refs/heads/" + old_name, tip, std::nullopt},
                         {"refs/heads/" + new_name, std::nullopt, tip}};
  draft.rollback_plan.steps = {"Rename the branch back: git branch -m " + new_name + " " + old_name};
  draft.rollback_plan.available = true;
  deterministic_without_checkpoint(draft);
  return Ok{};
}

// Collects three separate facts before describing the change: the local branch exists, the remote
// is configured, and the remote-tracking ref is present. Each becomes its own precondition, so the
// user can see which one is missing.
Result<void> plan_set_upstream(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto branch, gitops::param_required(in.parameters, "branch"));
  VNT_TRY(auto remote, gitops::param_required(in.parameters, "remote"));
  VNT_TRY(auto upstream_branch, gitops::param_required(in.parameters, "upstreamBranch"));
  // The earlier upstream is needed twice below, for the summary wording and for the undo step.
  VNT_TRY(const std::optional<std::string> previous, gitops::branch_upstream(in.ctx, branch));
  const std::string upstream = remote + "/" + upstream_branch;
  VNT_TRY(const bool local, resolves(in, "refs/heads/" + branch));
  draft.preconditions.push_back({"Local branch " + in_quotes(branch) + " exists", local});
  VNT_TRY(const bool configured, gitops::remote_exists(in.ctx, remote));
  draft.preconditions.push_back({"Remote " + in_quotes(remote) + " is configured", configured});
  // Looks at the local copy under "refs/remotes/", not at the server. A branch that exists
  // remotely but was never fetched therefore fails here, which is why the text suggests a fetch.
  VNT_TRY(const bool tracking, resolves(in, "refs/remotes/" + upstream));
  draft.preconditions.push_back(
      {"Remote-tracking branch " + in_quotes(upstream) + " exists (fetch it first if needed)",
       tracking});
  // There are three cases. With no earlier upstream it is set; with "origin/main" earlier and
  // "origin/dev" requested it is changed; with both equal, the summary says the branch already
  // tracks it.
  if (!previous)
    draft.summary = "Set " + in_quotes(upstream) + " as the tracking branch for " + in_quotes(branch) + ".";
  else if (*previous != upstream)
    draft.summary = "Change branch " + in_quotes(branch) + " to track " + in_quotes(upstream) +
                    " instead of " + in_quotes(*previous) + ".";
  else
    draft.summary = "Branch " + in_quotes(branch) + " already tracks " + in_quotes(*previous) + ".";
  draft.working_tree_implication = kTrackingOnly;
  draft.remote_implication =
      "No network connection is made. Future pull and push defaults for this branch use the "
      "selected tracking branch.";
  // Undo depends on the earlier state: put the old upstream back if there was one, otherwise
  // remove the new one. Either way a rollback exists.
  draft.rollback_plan.steps = {previous ? restore_upstream_step(*previous, branch)
                                        : "Remove the tracking branch: git branch --unset-upstream " +
                                              branch};
  draft.rollback_plan.available = true;
  local_config_only(draft);
  return Ok{};
}

// The upstream is read first because the undo step needs its name, and the operation removes it
// from the configuration.
Result<void> plan_unset_upstream(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto branch, gitops::param_required(in.parameters, "branch"));
  VNT_TRY(const std::optional<std::string> previous, gitops::branch_upstream(in.ctx, branch));
  VNT_TRY(const bool local, resolves(in, "refs/heads/" + branch));
  draft.preconditions.push_back({"Local branch " + in_quotes(branch) + " exists", local});
  draft.preconditions.push_back(
      {"Branch " + in_quotes(branch) + " has a tracking branch", previous.has_value()});
  draft.summary = "Remove the tracking branch from " + in_quotes(branch) + ".";
  draft.working_tree_implication = kTrackingOnly;
  draft.remote_implication =
      "No network connection is made. Future pull and push actions will require an explicit "
      "remote or a new upstream.";
  // Without an earlier upstream there is no value to restore, so the rollback is marked
  // unavailable. The precondition above is unmet in that same case.
  if (previous) {
    draft.rollback_plan.steps = {restore_upstream_step(*previous, branch)};
    draft.rollback_plan.available = true;
  } else {
    draft.rollback_plan.steps = {"No tracking configuration was changed."};
    draft.rollback_plan.available = false;
  }
  local_config_only(draft);
  return Ok{};
}

// Plans a new branch on a commit found by its id. Existing refs stay where they are, so the single
// movement goes from nothing to the commit.
Result<void> plan_lost_work_recover(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto candidate, gitops::param_required(in.parameters, "candidateOid"));
  VNT_TRY(auto branch, gitops::param_required(in.parameters, "branchName"));
  // The suffix makes Git accept only something that leads to a commit. An id of a file or
  // directory object resolves to nothing and leaves the precondition unmet, even if the object
  // exists.
  VNT_TRY(const std::optional<std::string> commit,
          gitops::rev_parse_verify(in.ctx, candidate + "^{commit}"));
  draft.preconditions.push_back(
      {"The selected lost-work candidate still resolves to a commit", commit.has_value()});
  VNT_TRY(const bool taken, resolves(in, "refs/heads/" + branch));
  draft.preconditions.push_back(
      {"Recovery branch " + in_quotes(branch) + " does not already exist", !taken});
  // Uses the peeled commit id rather than the text the caller sent, so the movement shows where
  // the branch tip will be.
  draft.ref_movements.push_back({"refs/heads/" + branch, std::nullopt, commit});
  draft.summary = "Create a new recovery branch " + in_quotes(branch) + " at the selected commit.";
  draft.working_tree_implication = "Your current branch, working files, and remotes are not changed.";
  draft.rollback_plan.steps = {"Delete the new local branch " + in_quotes(branch) +
                               " if it is no longer needed."};
  draft.rollback_plan.available = true;
  // A light checkpoint, so that an undo from it removes the branch the recovery made.
  set_risk_and_scope(draft, RiskLevel::Caution);
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  return Ok{};
}

// Works out the kind of tag from three inputs, because the caller need not set "annotated" itself.
// The ref movement has the same form as for a new branch.
Result<void> plan_tag_create(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  const bool sign = gitops::param_flag(in.parameters, "sign");
  // A signature or a message needs a tag object to hold it, so either one implies an annotated
  // tag. A request with just a message is thus described as annotated, not lightweight.
  const bool annotated = sign || gitops::param_flag(in.parameters, "annotated") ||
                         gitops::param_optional(in.parameters, "message").has_value();
  const std::string ref = "refs/tags/" + name;
  VNT_TRY(const bool taken, resolves(in, ref));
  draft.preconditions.push_back({"No existing tag named " + in_quotes(name), !taken});
  // The fallback is Git's own default for a tag without a target. It is spelled out here so that
  // the summary can name it.
  const std::string target = gitops::param_optional(in.parameters, "target").value_or("HEAD");
  VNT_TRY(auto target_id, gitops::rev_parse_verify(in.ctx, target));
  draft.ref_movements.push_back({ref, std::nullopt, std::move(target_id)});
  // Signing is tested first because a signed tag also counts as annotated. In the other order, the
  // signed wording would not be reached.
  const char* kind = sign ? "a signed annotated" : annotated ? "an annotated" : "a lightweight";
  draft.summary = std::string("Create ") + kind + " tag " + name + " at " + target + ".";
  draft.working_tree_implication = kUntouchedTree;
  // Signing depends on the user's setup, which this plan does not test, so it is raised as a
  // warning and not as a precondition.
  if (sign)
    draft.provider_policy_warnings.push_back(
        "Git uses the signing identity configured on this computer. If that identity or its "
        "agent is unavailable, Git will reject the tag and no ref is created.");
  draft.rollback_plan.steps = {"Delete tag " + name};
  draft.rollback_plan.available = true;
  deterministic_without_checkpoint(draft);
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
