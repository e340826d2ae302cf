// Plan rules of fetch, pull, push and force-push. A plan never contacts the remote: what it
// says about the remote comes from the local remote-tracking refs and configuration.
#include <string>

#include "families/sync/sync.h"
#include "plan/quoting.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::plan {
namespace {

// Drafts the plans of fetch, pull, push and force-push from parameters and local refs. Each rule
// sets a starting risk, may adjust it as it learns more, and fills in summary, implications,
// rollback and checkpoint scope. Unmet conditions are stored as false preconditions, while failed
// Git lookups end the rule with an error. Ahead and behind counts are taken against the local copy
// of the upstream, so they are only as fresh as the last fetch.
constexpr const char* kUntouchedTree = "Your working tree is not touched.";
constexpr const char* kRemoteSideScope = "No checkpoint (remote-side operation)";
// Bounds the list of published commits in a force-push plan; the number in the summary comes from
// the ahead count, not from this list.
constexpr std::size_t kListedCommits = 10;

Result<void> add_remote_configured(const PlanInputs& in, PlanDraft& draft,
                                   const std::string& remote) {
  VNT_TRY(const bool exists, gitops::remote_exists(in.ctx, remote));
  draft.preconditions.push_back({"Remote " + in_quotes(remote) + " is configured", exists});
  return Ok{};
}

// A query that fails counts as "not shallow": the plan then shows an unmet precondition instead of
// stopping with an error.
bool is_shallow(const PlanInputs& in) {
  const auto shallow = git::ops::is_shallow_repository(in.ctx);
  return shallow && *shallow;
}

// Writes the tag variant of a push plan but leaves the risk alone, which plan_push has set before
// the call. The rollback names a step yet is marked unavailable, because deleting a published tag
// is left to the user.
void plan_tag_push(const std::string& remote, PlanDraft& draft) {
  draft.summary = "Publish local tags to remote " + in_quotes(remote) + ".";
  draft.remote_implication =
      "The remote receives tags that do not already exist there; no branch or working-tree "
      "content changes.";
  draft.working_tree_implication = kUntouchedTree;
  draft.rollback_plan.steps = {
      "Delete any mistakenly published tag from the remote after checking which collaborators "
      "may have fetched it."};
  draft.rollback_plan.available = false;
  draft.rollback_plan.limitations =
      "Remote tag deletion is a separate, destructive operation and is not automatic.";
  draft.simulation_confidence = SimulationConfidence::High;
  draft.simulation_limitations =
      "The server can change between planning and execution; Git verifies each tag update.";
  draft.checkpoint_scope = kRemoteSideScope;
}

}  // namespace

// Risk depends on the kind of fetch: Safe when history is deepened or completed, Caution when
// pruning, Informational for a plain fetch.
Result<void> plan_fetch(const PlanInputs& in, PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  const std::optional<std::string> deepen = gitops::param_optional(in.parameters, "deepen");
  const bool unshallow = gitops::param_flag(in.parameters, "unshallow");
  const std::optional<std::string> remote = gitops::param_optional(in.parameters, "remote");
  const bool prune = gitops::param_flag(in.parameters, "prune");
  // Only a named remote gets this precondition; without one there is no single name to look up.
  if (remote) VNT_TRY_VOID(add_remote_configured(in, draft, *remote));

  if (unshallow || deepen) {
    draft.preconditions.push_back({"Repository is a shallow clone", is_shallow(in)});
    // Unshallow is tested first, as in the step builder, so with both parameters present the text
    // describes the command that will run.
    draft.summary = unshallow ? "The repository is converted to a full clone (all history fetched)."
                              : "History is deepened by " + *deepen + " commit(s).";
    draft.remote_implication = "Additional history objects are fetched from the remote.";
  } else if (prune) {
    draft.risk = RiskLevel::Caution;
    draft.summary = remote ? "Fetch " + in_quotes(*remote) +
                                 " and prune stale remote-tracking branches."
                           : "Fetch configured remotes and prune stale remote-tracking branches.";
    draft.remote_implication =
        "Git contacts the remote and removes only local tracking refs whose branches no longer "
        "exist there.";
    draft.rollback_plan.steps = {
        "Fetch again if a tracking ref needs to be restored and still exists on the server."};
    draft.rollback_plan.available = true;
    // The scope is looked up for the same level as the risk set above; change the two together.
    draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(RiskLevel::Caution));
  } else {
    draft.risk = RiskLevel::Informational;
    draft.summary = remote ? "Fetch remote " + in_quotes(*remote) +
                                 "; local branches and files are untouched."
                           : "Remote-tracking refs are updated; your branches and worktree are "
                             "untouched.";
  }
  draft.working_tree_implication = kUntouchedTree;
  if (!prune) {
    draft.rollback_plan.steps = {"No rollback needed (fetch only adds objects)"};
    draft.rollback_plan.available = true;
  }
  draft.simulation_confidence = SimulationConfidence::High;
  return Ok{};
}

// The risk is settled in stages: Safe at first, Informational when there is nothing to integrate,
// Caution for a rebase. Whatever reads it must come after the last stage.
Result<void> plan_pull(const PlanInputs& in, PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  const std::string mode = gitops::param_optional(in.parameters, "mode").value_or("merge");
  VNT_TRY(const std::optional<std::string> upstream, gitops::current_branch_upstream(in.ctx));
  // No upstream is not an error here; the draft notes the unmet precondition and the counts below
  // are skipped.
  draft.preconditions.push_back({"Current branch has an upstream", upstream.has_value()});
  VNT_TRY(std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  if (upstream) {
    // The flag tells the count whether HEAD resolves to a commit, which it does not in a
    // repository without commits.
    VNT_TRY(const auto counts,
            gitops::ahead_behind_of(in.ctx, "HEAD", head.has_value(), *upstream));
    const auto [ahead, behind] = counts;
    // With 3 behind and 2 ahead of origin/main the text reads "3 incoming commit(s) from
    // origin/main will be integrated; you are 2 ahead." With 0 behind the pull is described as a
    // no-op, whatever the ahead count.
    if (behind > 0) {
      draft.remote_implication = std::to_string(behind) + " incoming commit(s) from " + *upstream +
                                 " will be integrated; you are " + std::to_string(ahead) +
                                 " ahead.";
    } else {
      draft.remote_implication =
          *upstream + " has no new commits; the pull is a no-op unless your fetch is stale.";
      draft.risk = RiskLevel::Informational;
    }
  }
  // A rebase with nothing incoming keeps its Informational level. Without an upstream the risk is
  // still Safe at this point, so it is raised as well.
  if (mode == "rebase" && draft.risk != RiskLevel::Informational) draft.risk = RiskLevel::Caution;
  // The new tip is left empty because it is known only after the pull has run. head is moved from
  // here, so it must not be read further down.
  draft.ref_movements.push_back({in.head_ref, std::move(head), std::nullopt});
  draft.summary = "Fetch + integrate upstream changes (" + mode + ").";
  draft.working_tree_implication = "Uncommitted changes can block the integration step.";
  draft.rollback_plan.steps = {"Reset to the pre-pull tip recorded in this journal"};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Advisory;
  // Derived from the final risk, so it has to stay below the lines that change it.
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(*draft.risk));
  return Ok{};
}

// Covers tags, a branch without an upstream and a branch with one. Only the last can be counted,
// since there is a remote-tracking ref to compare with; the shared texts at the end apply to both
// branch cases.
Result<void> plan_push(const PlanInputs& in, PlanDraft& draft) {
  // Either the type or the flag makes a push forced, the same test as in the step builder; if they
  // differed, a destructive push could be planned as Safe.
  const bool force = in.type == OperationType::ForcePush ||
                     gitops::param_flag(in.parameters, "forceWithLease");
  draft.risk = force ? RiskLevel::Destructive : RiskLevel::Safe;
  const std::string remote = gitops::param_optional(in.parameters, "remote").value_or("origin");
  VNT_TRY_VOID(add_remote_configured(in, draft, remote));
  if (gitops::param_flag(in.parameters, "pushTags")) {
    plan_tag_push(remote, draft);
    return Ok{};
  }

  std::optional<std::string> branch = gitops::param_optional(in.parameters, "ref");
  // The given ref wins over the checked-out branch. On a detached HEAD the name stays empty and
  // the plan shows "HEAD" instead; the step builder is where that case is refused.
  if (!branch) {
    VNT_TRY(branch, gitops::current_branch(in.ctx));
  }
  std::optional<std::string> upstream;
  if (branch) {
    VNT_TRY(upstream, gitops::branch_upstream(in.ctx, *branch));
  }
  const bool set_upstream = gitops::param_flag(in.parameters, "setUpstream");
  // The first test also guards the dereference of branch in the other arm.
  if (!branch || !upstream) {
    const std::string shown = branch.value_or("HEAD");
    draft.summary = set_upstream ? "Publish branch " + in_quotes(shown) + " to " + remote +
                                       " and start tracking it."
                                 : "Push branch " + in_quotes(shown) + " to remote " + in_quotes(remote) +
                                       ".";
    draft.remote_implication =
        set_upstream ? "No upstream is configured; a new remote branch is created and becomes "
                       "this branch's tracking target."
                     : "No upstream is configured; Git will publish the requested branch without "
                       "changing tracking configuration.";
  } else {
    // Counted against the pushed branch, which need not be the one checked out.
    const std::string local = "refs/heads/" + *branch;
    // Either tip may be empty without an error, so the code below tests each one before
    // dereferencing it.
    VNT_TRY(const std::optional<std::string> remote_tip,
            gitops::rev_parse_verify(in.ctx, *upstream));
    VNT_TRY(const std::optional<std::string> local_tip, gitops::rev_parse_verify(in.ctx, local));
    VNT_TRY(const auto counts,
            gitops::ahead_behind_of(in.ctx, local, local_tip.has_value(), *upstream));
    const auto [ahead, behind] = counts;
    // Added only when it fails: with 1 ahead and 2 behind, an unforced push gets this false
    // precondition and the summary that it will be rejected. A forced push skips it, because
    // overwriting those commits is its purpose.
    if (behind > 0 && !force)
      draft.preconditions.push_back(
          {"Upstream " + *upstream + " is not ahead (would be non-fast-forward)", false});
    draft.remote_implication = std::to_string(ahead) + " commit(s) are sent to " + *upstream +
                               (force ? ", overwriting the remote tip (lease-protected)" : "") +
                               ".";
    // Unlike a pull, a push has a known result: the upstream moves from its present tip to the
    // local one.
    draft.ref_movements.push_back({*upstream, remote_tip, local_tip});
    if (force) {
      // A branch without commits publishes none.
      std::vector<gitops::CommitLine> published;
      if (local_tip) {
        VNT_TRY(published, gitops::commits_in_range(in.ctx, *upstream, local, kListedCommits));
      }
      for (const gitops::CommitLine& commit : published)
        draft.commits_rewritten.push_back({commit.oid, "(published)", commit.subject});
      // What the overwrite takes from the remote branch: its commits that no other ref and
      // not the pushed tip keep.
      if (remote_tip) {
        std::vector<std::string> extra;
        // The pushed tip counts as a keeper, so commits shared by both histories are not reported.
        // If the remote holds A-B-C and the local branch A-B-D, only C can be lost.
        if (local_tip) extra.push_back(*local_tip);
        // The upstream's own tracking ref is left out of the keepers; it points at the old tip and
        // would make every overwritten commit look reachable. The "refs/remotes/" prefix relies on
        // the upstream being in short form, such as "origin/topic".
        VNT_TRY(const std::vector<std::string> others,
                gitops::other_ref_names(in.ctx, "refs/remotes/" + *upstream));
        VNT_TRY(const gitops::UnreachableSample lost,
                gitops::unreachable_commits(in.ctx, *remote_tip, others, extra));
        for (const gitops::CommitLine& commit : lost.commits)
          draft.commits_unreachable.push_back({commit.oid, commit.subject, false});
      }
      draft.summary = "The remote branch is overwritten with your local tip (" +
                      std::to_string(ahead) +
                      " commit(s)); the lease aborts the push if the remote moved since your "
                      "last fetch.";
    } else if (behind > 0) {
      draft.summary = "The remote has " + std::to_string(behind) +
                      " commit(s) you do not have. The push will be rejected. Fetch and "
                      "integrate first.";
    } else {
      draft.summary = std::to_string(ahead) + " commit(s) are published to " + *upstream + ".";
    }
  }
  // Reached by both branch cases, with or without an upstream; the tag push has returned earlier
  // with its own texts.
  draft.working_tree_implication = kUntouchedTree;
  draft.rollback_plan.steps = {
      "If already pushed, restore the previous remote tip with a lease-protected force push "
      "(basis recorded in this journal)"};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::High;
  draft.simulation_limitations =
      "Remote state may change between planning and execution; the lease guards exactly that.";
  // A force push is destructive and runs under a standard capsule of the local repository.
  draft.checkpoint_scope = force ? std::string(gitops::checkpoint_level_text(*draft.risk))
                                 : std::string(kRemoteSideScope);
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
