// Plan rules of the operations on a repository's remotes. None of their texts holds a URL:
// the URL shows only in the exact commands, which the frame redacts, and the previous URL of
// a changed or removed remote is not kept, because a URL can carry a secret.
#include <string>

#include "families/sync/sync.h"
#include "plan/quoting.h"

namespace vnt::orchestrator::plan {
namespace {

// Fills a PlanDraft for each operation on a remote: what it does, how risky it is and whether it
// can be undone. Each rule reads its required parameters first, then records whether the remote's
// name is in the needed state, then writes the texts. A name in the wrong state does not fail the
// rule: it becomes a precondition marked false, while a missing parameter or a failed lookup
// returns an error. The small helpers hold the parts that several rules share.
constexpr const char* kLocalConfigScope = "No checkpoint (local Git configuration only)";
constexpr const char* kUntouchedBranches = "Your branches, commits, and files are not touched.";
constexpr const char* kUntouchedWorkingFiles =
    "Your working files and local branches are not touched.";

// Records the answer instead of acting on it: for an unknown remote the draft gets a false
// precondition and planning goes on. Only a lookup that itself fails stops the rule.
Result<void> add_configured(const PlanInputs& in, PlanDraft& draft, const std::string& name) {
  VNT_TRY(const bool exists, gitops::remote_exists(in.ctx, name));
  draft.preconditions.push_back({"Remote " + in_quotes(name) + " is configured", exists});
  return Ok{};
}

// The mirror of add_configured: the flag is inverted because here an existing remote is the
// obstacle. If "origin" is already configured, the precondition for adding "origin" is stored as
// false.
Result<void> add_name_free(const PlanInputs& in, PlanDraft& draft, const std::string& name) {
  VNT_TRY(const bool exists, gitops::remote_exists(in.ctx, name));
  draft.preconditions.push_back(
      {"No remote named " + in_quotes(name) + " is already configured", !exists});
  return Ok{};
}

// Shared by add, rename and set-url, which change nothing but configuration. It overwrites risk,
// working-tree text, confidence and scope, and leaves the rollback plan to the caller, so a rule
// that needs another risk must not call it afterwards.
void local_config_change(PlanDraft& draft) {
  draft.risk = RiskLevel::Safe;
  draft.working_tree_implication = kUntouchedBranches;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = kLocalConfigScope;
}

// Clears the steps as well as the flag, so a draft marked as having no rollback cannot still list
// one; the limitations text tells the user why.
void no_rollback(PlanDraft& draft, std::string limitations) {
  draft.rollback_plan.available = false;
  draft.rollback_plan.steps.clear();
  draft.rollback_plan.limitations = std::move(limitations);
}

}  // namespace

// The url parameter is deliberately left unread here; remote_add_or_set_url requires and validates
// it when the command is built.
Result<void> plan_remote_add(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  VNT_TRY_VOID(add_name_free(in, draft, name));
  draft.summary = "Add remote " + in_quotes(name) + " to this local repository.";
  draft.remote_implication =
      "No network connection is made. The URL is saved only in this repository's Git "
      "configuration.";
  draft.rollback_plan.steps = {"Remove remote " + in_quotes(name) + " if it was added by mistake."};
  draft.rollback_plan.available = true;
  local_config_change(draft);
  return Ok{};
}

// Needs two opposite states: the old name configured and the new one free. Renaming "origin" to
// "origin" therefore yields one true and one false precondition.
Result<void> plan_remote_rename(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto old_name, gitops::param_required(in.parameters, "oldName"));
  VNT_TRY(auto new_name, gitops::param_required(in.parameters, "newName"));
  VNT_TRY_VOID(add_configured(in, draft, old_name));
  VNT_TRY_VOID(add_name_free(in, draft, new_name));
  draft.summary = "Rename remote " + in_quotes(old_name) + " to " + in_quotes(new_name) + ".";
  draft.remote_implication =
      "No network connection is made. Branch tracking configuration is updated to use the new "
      "remote name.";
  draft.rollback_plan.steps = {"Rename " + in_quotes(new_name) + " back to " + in_quotes(old_name) + "."};
  draft.rollback_plan.available = true;
  local_config_change(draft);
  return Ok{};
}

// The push flag selects only the word in the summary; remote_add_or_set_url reads the same flag to
// add "--push", so the two must keep agreeing.
Result<void> plan_remote_set_url(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  const char* kind = gitops::param_flag(in.parameters, "push") ? "push" : "fetch";
  VNT_TRY_VOID(add_configured(in, draft, name));
  draft.summary = std::string("Set the ") + kind + " URL for remote " + in_quotes(name) + ".";
  draft.remote_implication =
      "No network connection is made. Future fetches or pushes use the changed Git "
      "configuration.";
  no_rollback(draft,
              "The previous URL is intentionally not retained in the operation journal because a "
              "URL can contain sensitive data. Set it back manually if needed.");
  local_config_change(draft);
  return Ok{};
}

// Rated Caution, above the other configuration changes, since the remote-tracking references go
// along with the configuration. That is also why it sets its own checkpoint scope instead of
// calling local_config_change: a checkpoint can cover the refs but not the URL.
Result<void> plan_remote_remove(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  VNT_TRY_VOID(add_configured(in, draft, name));
  draft.risk = RiskLevel::Caution;
  draft.summary = "Remove remote " + in_quotes(name) + " from this local repository.";
  draft.remote_implication =
      "No network connection is made and the server is untouched. This removes local remote "
      "configuration and its remote-tracking references.";
  draft.working_tree_implication = kUntouchedWorkingFiles;
  no_rollback(draft,
              "The previous URL is not stored by the app. Re-add the remote manually if you need "
              "it again.");
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope =
      "Light checkpoint for local refs; remote configuration itself is not recoverable from a "
      "checkpoint.";
  return Ok{};
}

// Unlike the configuration rules this one describes a step that contacts the server, so its
// confidence is High rather than Deterministic, and it carries a limitation about the server
// changing in between.
Result<void> plan_remote_prune(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto name, gitops::param_required(in.parameters, "name"));
  VNT_TRY_VOID(add_configured(in, draft, name));
  draft.risk = RiskLevel::Caution;
  draft.summary = "Prune stale remote-tracking branches for " + in_quotes(name) + ".";
  draft.remote_implication =
      "Git contacts the remote and deletes only local tracking references whose branches no "
      "longer exist there.";
  draft.working_tree_implication = kUntouchedWorkingFiles;
  draft.rollback_plan.steps = {
      "Fetch the remote again if a tracking reference needs to be restored and still exists on "
      "the server."};
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::High;
  draft.simulation_limitations = "The server may change before Git performs the prune.";
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(RiskLevel::Caution));
  return Ok{};
}

// The remote falls back to "origin", the same default that the step builder and the postcondition
// check use; a different default here would show the user a plan for another remote than the one
// contacted. The branch has no default and must be given.
Result<void> plan_remote_branch_delete(const PlanInputs& in, PlanDraft& draft) {
  const std::string remote = gitops::param_optional(in.parameters, "remote").value_or("origin");
  VNT_TRY(auto branch, gitops::param_required(in.parameters, "branch"));
  VNT_TRY_VOID(add_configured(in, draft, remote));
  draft.risk = RiskLevel::Destructive;
  draft.summary = "Delete branch " + in_quotes(branch) + " from remote " + in_quotes(remote) + ".";
  draft.remote_implication =
      "The remote branch is deleted for every collaborator. Server-side recovery, retention, and "
      "protection rules are controlled by that host.";
  draft.working_tree_implication = "Your local branch and working files are not touched.";
  no_rollback(draft,
              "A local checkpoint cannot restore a deleted server-side branch. You may be able to "
              "publish an existing local branch again if the server permits it.");
  draft.simulation_confidence = SimulationConfidence::Advisory;
  draft.simulation_limitations =
      "The server can reject protected branches or change between planning and execution.";
  draft.checkpoint_scope = "Local checkpoint only; it cannot recover the deleted remote branch.";
  return Ok{};
}

}  // namespace vnt::orchestrator::plan
