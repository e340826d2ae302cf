// Steps of checkout, branch switching, branch operations, lost-work recovery and tags. Every
// name and revision is checked against Git before it enters an argument list, so no step can
// carry a text Git would read as an option or a revision that does not exist.
#include <string>

#include "families/branches/branches.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

using Steps = std::vector<CommandStep>;

// The result goes only into stash messages, not into a Git argument as a revision, so a plain
// phrase is an acceptable fallback.
std::string origin_branch(const ParameterMap& parameters) {
  return gitops::param_optional(parameters, "fromBranch").value_or("current branch");
}

// Untracked files are included because Git refuses a checkout that would overwrite them. The
// message travels as one argument, so spaces in it need no quoting.
CommandStep stash_create(std::string message) {
  return CommandStep::from_args({"stash", "push", "--include-untracked", "-m", std::move(message)},
                                "stash-create");
}

// Pop drops the stash entry after a clean apply. If applying ends in conflicts, Git keeps the
// entry.
CommandStep stash_apply() { return CommandStep::from_args({"stash", "pop"}, "stash-apply"); }

// The commit lookup is used as a test and its result is dropped. The ref is passed on as given,
// because checking out the bare id of a branch would detach HEAD.
Result<Steps> checkout(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto ref, gitops::param_required(parameters, "ref"));
  VNT_TRY_VOID(gitops::resolve_commit(ctx, ref));
  return Steps{CommandStep::from_args({"checkout", ref}, "checkout")};
}

// Builds one or three steps. With "stash" set the order is push, checkout, pop: the changes must
// be out of the way before the switch and come back on the new branch.
Result<Steps> switch_branch(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto ref, gitops::param_required(parameters, "ref"));
  VNT_TRY_VOID(gitops::resolve_commit(ctx, ref));
  const bool stash = gitops::param_flag(parameters, "stash");
  Steps steps;
  if (stash)
    steps.push_back(stash_create(switch_stash_message(origin_branch(parameters), ref)));
  steps.push_back(CommandStep::from_args({"checkout", ref}, "checkout"));
  if (stash) steps.push_back(stash_apply());
  return steps;
}

// Validates both names before any step is built, then chooses between an existing local branch and
// a new tracking one. The optional stash steps wrap the checkout as in switch_branch.
Result<Steps> checkout_remote(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto remote_ref, gitops::param_required(parameters, "remoteRef"));
  VNT_TRY(auto local, gitops::param_required(parameters, "localBranch"));
  VNT_TRY_VOID(gitops::resolve_commit(ctx, remote_ref));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, local));
  const bool stash = gitops::param_flag(parameters, "stash");
  Steps steps;
  if (stash)
    steps.push_back(stash_create(checkout_remote_stash_message(origin_branch(parameters), local)));
  VNT_TRY(const bool exists, gitops::local_branch_exists(ctx, local));
  // "checkout -b" fails when the name exists, so an existing branch is simply checked out and its
  // tracking setup stays as it is.
  if (exists)
    steps.push_back(CommandStep::from_args({"checkout", local}, "checkout"));
  else
    steps.push_back(CommandStep::from_args({"checkout", "-b", local, "--track", remote_ref},
                                           "branch-checkout-remote"));
  if (stash) steps.push_back(stash_apply());
  return steps;
}

// Gives one step, or two when "switch" is set. Name "topic" with start "v1" gives "branch topic
// v1", then "checkout topic". Without a start point the argument is left out and Git uses HEAD.
Result<Steps> branch_create(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto name, gitops::param_required(parameters, "name"));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, name));
  std::vector<std::string> args = {"branch", name};
  if (auto start = gitops::param_optional(parameters, "startPoint")) {
    VNT_TRY_VOID(gitops::resolve_commit(ctx, *start));
    args.push_back(std::move(*start));
  }
  Steps steps;
  steps.push_back(CommandStep::from_args(std::move(args), "branch-create"));
  if (gitops::param_flag(parameters, "switch"))
    steps.push_back(CommandStep::from_args({"checkout", name}, "checkout"));
  return steps;
}

Result<Steps> branch_delete(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto name, gitops::param_required(parameters, "name"));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, name));
  // With "-d" Git itself refuses to delete a branch it considers unmerged; "-D" skips that test.
  // The stronger form is used only when the caller asked for force.
  const char* mode = gitops::param_flag(parameters, "force") ? "-D" : "-d";
  return Steps{CommandStep::from_args({"branch", mode, name}, "branch-delete")};
}

Result<Steps> branch_rename(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto old_name, gitops::param_required(parameters, "oldName"));
  VNT_TRY(auto new_name, gitops::param_required(parameters, "newName"));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, old_name));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, new_name));
  return Steps{CommandStep::from_args({"branch", "-m", old_name, new_name}, "branch-rename")};
}

// Remote and branch are validated separately, before they are joined. Remote "origin" and branch
// "main" become the single argument "--set-upstream-to=origin/main", followed by the local branch
// it applies to.
Result<Steps> set_upstream(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto branch, gitops::param_required(parameters, "branch"));
  VNT_TRY(auto remote, gitops::param_required(parameters, "remote"));
  VNT_TRY(auto upstream, gitops::param_required(parameters, "upstreamBranch"));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, remote));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, upstream));
  return Steps{CommandStep::from_args(
      {"branch", "--set-upstream-to=" + remote + "/" + upstream, branch}, "branch-set-upstream")};
}

Result<Steps> unset_upstream(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto branch, gitops::param_required(parameters, "branch"));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch));
  return Steps{
      CommandStep::from_args({"branch", "--unset-upstream", branch}, "branch-unset-upstream")};
}

Result<Steps> lost_work_recover(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto candidate, gitops::param_required(parameters, "candidateOid"));
  VNT_TRY(auto branch, gitops::param_required(parameters, "branchName"));
  // The form of the id is checked before it is joined with the peel suffix and sent to Git.
  VNT_TRY_VOID(gitops::validate_commit_id(candidate));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch));
  // A pruned candidate must fail here, not as a half-understood "branch" error later.
  const auto found = git::ops::object_exists(ctx, candidate + "^{commit}");
  // A failed query and a missing object are treated alike: in neither case is the commit known to
  // exist, so no step is produced.
  if (!found || !*found)
    return invalid_request_error("lost-work candidate no longer resolves to a commit");
  return Steps{CommandStep::from_args({"branch", branch, candidate}, "lost-work-recover")};
}

// The name is checked twice, first as a command argument and then as a full ref under
// "refs/tags/", because Git's naming rules apply to the ref. The arguments are then built in
// order: options, name, optional target.
Result<Steps> tag_create(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto name, gitops::param_required(parameters, "name"));
  VNT_TRY_VOID(gitops::validate_git_argument(name, "tag name"));
  const auto accepted = git::ops::ref_format_accepted(ctx, {"refs/tags/" + name});
  if (!accepted || !*accepted)
    return invalid_request_error("\"" + name + "\" is not a valid tag name");
  const bool sign = gitops::param_flag(parameters, "sign");
  std::optional<std::string> message = gitops::param_optional(parameters, "message");
  const bool annotated = gitops::param_flag(parameters, "annotated") || message || sign;
  // Without a message Git would open an editor, which a prepared step cannot answer. Past this
  // point an annotated tag has a message, so the dereference below relies on this check.
  if (annotated && !message)
    return invalid_request_error("annotated and signed tags need a non-empty message");
  std::vector<std::string> args = {"tag"};
  if (annotated) {
    // "-s" already creates an annotated tag, so it replaces "-a" instead of joining it.
    args.push_back(sign ? "-s" : "-a");
    args.push_back("-m");
    args.push_back(std::move(*message));
  }
  args.push_back(name);
  // The target must follow the name, since Git reads the two by position. If it is absent, Git
  // tags HEAD.
  if (auto target = gitops::param_optional(parameters, "target")) {
    VNT_TRY_VOID(gitops::resolve_commit(ctx, *target));
    args.push_back(std::move(*target));
  }
  return Steps{CommandStep::from_args(std::move(args), "tag-create")};
}

}  // namespace

// Kept outside the unnamed namespace, so the same text can be built from other code. From "main"
// to "dev" it gives "WIP on main before switching to dev".
std::string switch_stash_message(std::string_view from, std::string_view ref) {
  return "WIP on " + std::string(from) + " before switching to " + std::string(ref);
}

std::string checkout_remote_stash_message(std::string_view from, std::string_view local_branch) {
  return "WIP on " + std::string(from) + " before checking out " + std::string(local_branch);
}

// Single entry point to the builders above. It returns steps without running them, and an error
// from a builder is handed back unchanged, so a rejected parameter yields no partial list.
Result<std::vector<CommandStep>> branch_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters) {
  switch (type) {
    case OperationType::Checkout: return checkout(ctx, parameters);
    case OperationType::SwitchBranch: return switch_branch(ctx, parameters);
    case OperationType::BranchCheckoutRemote: return checkout_remote(ctx, parameters);
    case OperationType::BranchCreate: return branch_create(ctx, parameters);
    case OperationType::BranchDelete: return branch_delete(ctx, parameters);
    case OperationType::BranchRename: return branch_rename(ctx, parameters);
    case OperationType::BranchSetUpstream: return set_upstream(ctx, parameters);
    case OperationType::BranchUnsetUpstream: return unset_upstream(ctx, parameters);
    case OperationType::LostWorkRecover: return lost_work_recover(ctx, parameters);
    case OperationType::TagCreate: return tag_create(ctx, parameters);
    default: break;
  }
  // Reached for types that belong to no case above. They get an error, not an empty list that
  // could be mistaken for an operation with nothing to do.
  return invalid_request_error("operation type " + type_variant_name(type) +
                               " is not supported by the engine yet");
}

}  // namespace vnt::orchestrator::commands
