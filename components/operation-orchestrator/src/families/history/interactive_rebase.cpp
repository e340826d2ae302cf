// The interactive-rebase step: the user's action list replayed exactly by Git, refused for
// every history this scheme cannot replay without an editor.
#include <string>
#include <unordered_set>

#include "families/history/history.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {

Result<std::optional<std::string>> validate_interactive_rebase(
    const git::GitContext& ctx, const std::vector<gitops::RebaseAction>& actions) {
  VNT_TRY(const gitops::WorkingTreeCounts counts, gitops::working_tree_counts(ctx));
  // Untracked files do not count, since only tracked changes and the index must be clean.
  if (counts.staged > 0 || counts.unstaged > 0 || counts.conflicted > 0)
    return invalid_request_error(
        "interactive rebase requires a clean tracked working tree and index");
  // A failed detection does not block: the rebase itself refuses to start over another one.
  if (auto in_progress = gitops::check_operation_in_progress(ctx); in_progress && *in_progress)
    return invalid_request_error(
        "finish or abort the existing Git operation before starting an interactive rebase");

  std::unordered_set<std::string> seen;
  // Squash and fixup need an earlier kept commit to fold into. A drop does not count: "drop,
  // squash" is refused, while "pick, drop, squash" passes.
  bool retained = false;
  for (const gitops::RebaseAction& a : actions) {
    VNT_TRY_VOID(gitops::validate_commit_id(a.oid));
    // Uniqueness also matters to the range check below, which relies on the number of actions
    // being the number of distinct commits.
    if (!seen.insert(a.oid).second)
      return invalid_request_error("interactive rebase actions must name each commit exactly once");
    if (a.action == "pick") {
      retained = true;
    } else if (a.action == "drop") {
    } else if (a.action == "squash" || a.action == "fixup") {
      if (!retained)
        return invalid_request_error("the first retained rebase action cannot be squash or fixup");
    } else if (a.action == "reword" || a.action == "edit") {
      return invalid_request_error(
          "reword and edit are not supported until their editor workflow is implemented");
    } else {
      return invalid_request_error("unknown rebase action \"" + a.action + "\"");
    }
  }

  VNT_TRY(std::optional<std::string> current, gitops::rev_parse_verify(ctx, "HEAD"));
  if (!current) return invalid_request_error("interactive rebase requires an existing HEAD commit");
  std::unordered_set<std::string> range;
  // Walks down from HEAD one commit per action. With history A-B-C-D and two actions, it collects
  // D and C and leaves current at B.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // Past a root commit there is nothing left to read: the next read names no commit.
    VNT_TRY(auto parents, gitops::read_commit_parents(ctx, current ? *current : std::string()));
    range.insert(*current);
    if (parents.size() > 1)
      return invalid_request_error("interactive rebase across merge commits is not supported yet");
    // Becomes empty after a root commit, which is how the caller learns that the range reaches the
    // start of history.
    current = parents.empty() ? std::nullopt : std::optional<std::string>(parents.front());
  }
  // The ids are distinct and as many as the commits walked, so if each one is in the range,
  // together they are the whole range. Order is not compared, so reordering is allowed.
  for (const gitops::RebaseAction& a : actions)
    if (!range.count(a.oid))
      return invalid_request_error(
          "interactive rebase actions must be the current contiguous first-parent range ending "
          "at HEAD");
  return current;
}

Result<std::vector<CommandStep>> interactive_rebase_steps(const git::GitContext& ctx,
                                                          const ParameterMap& parameters) {
  VNT_TRY(auto onto, gitops::param_required(parameters, "onto"));
  VNT_TRY_VOID(gitops::resolve_commit(ctx, onto));
  VNT_TRY(auto actions_text, gitops::param_required(parameters, "actions"));
  auto actions = gitops::parse_rebase_actions(actions_text);
  if (!actions)
    return invalid_request_error("actions is not a valid action list: " +
                                 actions.error().message);
  // Must come before validation: with no actions the walk would take no step and return HEAD
  // itself as the base.
  if (actions->empty()) return invalid_request_error("actions must not be empty");
  VNT_TRY(auto base, validate_interactive_rebase(ctx, *actions));

  InteractiveRebasePlan plan{onto, {}, {}, base};
  for (const gitops::RebaseAction& a : *actions) {
    // One line per action in the caller's order, such as "pick", a space and the id. Dropped
    // commits stay in the text as explicit drop lines.
    plan.todo += a.action + " " + a.oid + "\n";
    if (a.action == "drop") plan.dropped_commits.emplace_back(a.oid, a.subject.value_or(""));
  }
  // Git replays what lies after base up to HEAD, which is the range just validated. Without a base
  // the oldest commit has no parent to name, so --root includes it.
  std::vector<std::string> argv =
      base ? std::vector<std::string>{"rebase", "-i", "--onto", onto, *base}
           : std::vector<std::string>{"rebase", "-i", "--root", "--onto", onto};
  CommandStep step = CommandStep::from_args(std::move(argv), "interactive-rebase");
  step.cancellation = CancellationBehavior::NonCancellable;
  step.rebase_plan = std::move(plan);
  return std::vector<CommandStep>{std::move(step)};
}

}  // namespace vnt::orchestrator::commands
