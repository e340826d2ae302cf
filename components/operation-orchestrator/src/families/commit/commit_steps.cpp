// Steps of commit and amend: a commit object from the tree fixed at planning, published by a
// compare-and-swap update of the ref the user reviewed, so that it lands exactly on the
// reviewed state or not at all.
#include <string>

#include "families/commit/commit.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

// Turns the parameters of a commit or amend into two or three Git commands, validating them along
// the way. The commit object is built from expectedTree, so index changes made later cannot slip
// into it. The ref update names the commit through kNewCommitPlaceholder, since its id is unknown
// until commit-tree has run. A new branch adds a symbolic-ref step, which comes last so that HEAD
// is attached to a branch that already exists. valid_before_head_ref limits the reviewed ref to
// local branch names and HEAD itself.
bool valid_before_head_ref(std::string_view ref) {
  constexpr std::string_view kHeads = "refs/heads/";
  return ref == "HEAD" || (ref.size() >= kHeads.size() && ref.starts_with(kHeads));
}

}  // namespace

Result<std::vector<CommandStep>> commit_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters) {
  const bool amend = type == OperationType::Amend;
  // Built as a plain commit, an amend would get beforeHead as its parent and land on top of the
  // tip instead of replacing it.
  if (!amend && gitops::param_flag(parameters, "amend"))
    return invalid_request_error("commit with amend=true must be planned as operation type amend");
  VNT_TRY(auto message, gitops::param_required(parameters, "message"));
  const bool sign = gitops::param_flag(parameters, "sign");
  VNT_TRY(auto tree, gitops::param_required(parameters, "expectedTree"));
  if (!gitops::is_full_object_id(tree))
    return invalid_request_error("expectedTree must be a full Git tree object id");

  std::vector<std::string> object = {"commit-tree", sign ? "-S" : "--no-gpg-sign", tree};
  const std::optional<std::string> before_head = gitops::param_optional(parameters, "beforeHead");
  // An amend takes over the parents of the commit it replaces. For a tip C on top of B,
  // beforeParents is B, so the new commit sits beside C; a merge tip contributes one -p for each
  // parent, in the recorded order.
  if (amend) {
    if (auto parents = gitops::param_raw(parameters, "beforeParents")) {
      for (std::string& parent : split_comma_list(*parents)) {
        VNT_TRY_VOID(gitops::validate_commit_id(parent));
        object.push_back("-p");
        object.push_back(std::move(parent));
      }
    }
  } else if (before_head) {
    VNT_TRY_VOID(gitops::validate_commit_id(*before_head));
    object.push_back("-p");
    object.push_back(*before_head);
  }
  object.push_back("-m");
  object.push_back(std::move(message));
  // Git turns each further -m into a paragraph of its own, so the message stays the subject and
  // the description becomes the body.
  if (auto description = gitops::param_optional(parameters, "description")) {
    object.push_back("-m");
    object.push_back(std::move(*description));
  }
  CommandStep commit_object = CommandStep::from_args(std::move(object), "commit-object");
  commit_object.cancellation = CancellationBehavior::NonCancellable;

  // Required and checked even when a new branch replaces it as the target below.
  VNT_TRY(auto before_ref, gitops::param_required(parameters, "beforeHeadRef"));
  if (!valid_before_head_ref(before_ref))
    return invalid_request_error(
        "beforeHeadRef must be a full refs/heads/* name or HEAD when detached");
  const std::optional<std::string> new_branch = gitops::param_optional(parameters, "newBranchName");
  std::string target = before_ref;
  if (new_branch) {
    VNT_TRY_VOID(gitops::validate_branch_name(ctx, *new_branch));
    target = "refs/heads/" + *new_branch;
  }
  // As long as the tree id, so a SHA-256 repository gets its own zero id: the ref must not
  // exist yet.
  const std::string zero_id(tree.size(), '0');
  // The old value that update-ref must find. A new branch demands all zeros, an existing branch
  // the reviewed beforeHead, and a first commit without beforeHead zeros again. With a 40-digit
  // tree id that is 40 zeros, with a 64-digit one 64.
  const std::string expected_old = new_branch ? zero_id : before_head.value_or(zero_id);
  VNT_TRY_VOID(gitops::validate_commit_id(expected_old));

  std::vector<CommandStep> steps;
  steps.push_back(std::move(commit_object));
  CommandStep ref_update = CommandStep::from_args(
      {"update-ref", "-m", amend ? "vantorel commit (amend)" : "vantorel commit", target,
       std::string(kNewCommitPlaceholder), expected_old},
      "commit-ref-update");
  ref_update.cancellation = CancellationBehavior::NonCancellable;
  steps.push_back(std::move(ref_update));
  if (new_branch) {
    CommandStep attach = CommandStep::from_args(
        {"symbolic-ref", "-m", "vantorel commit branch switch", "HEAD", target},
        "commit-head-attach");
    attach.cancellation = CancellationBehavior::NonCancellable;
    steps.push_back(std::move(attach));
  }
  return steps;
}

}  // namespace vnt::orchestrator::commands
