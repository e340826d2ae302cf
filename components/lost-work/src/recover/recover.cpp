// Bringing a lost commit back on a new branch. The id comes from the page, so it is resolved
// to a full commit id before anything else; an existing branch is never touched, and the
// branch is made by the orchestrator as an operation of its own.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/lost-work/lost-work.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::lost_work {
namespace {

namespace gitops = orchestrator::gitops;

VntError nothing_to_recover(std::string_view oid) {
  return invalid_request_error("\"" + std::string(oid) +
                               "\" does not exist in the object store: nothing to recover");
}

}  // namespace

Result<std::string> recover(orchestrator::OperationOrchestrator& orchestrator,
                            const git::GitContext& ctx, std::string_view repository_id,
                            std::string_view oid, std::string_view branch_name) {
  if (!text::is_hex(oid)) return nothing_to_recover(oid);
  VNT_TRY(const std::optional<std::string> commit,
          gitops::rev_parse_verify(ctx, std::string(oid) + "^{commit}"));
  if (!commit) return nothing_to_recover(oid);

  const std::string ref = "refs/heads/" + std::string(branch_name);
  VNT_TRY(const std::optional<std::string> existing, gitops::rev_parse_verify(ctx, ref));
  if (existing) {
    return invalid_request_error("branch \"" + std::string(branch_name) +
                                 "\" already exists: recovery never overwrites refs");
  }
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch_name));

  // A write like every other: under the repository's lease, journaled with a checkpoint whose
  // undo deletes the branch again, and in the flight history.
  const orchestrator::ParameterMap parameters = {{"candidateOid", *commit},
                                                 {"branchName", std::string(branch_name)}};
  VNT_TRY(const OperationRecord operation,
          orchestrator.plan_and_execute_unleased(
              ctx, repository_id, OperationType::LostWorkRecover,
              "Recover lost work on branch " + std::string(branch_name), parameters));
  if (operation.status != OperationStatus::Succeeded) {
    return git_operation_error(
        "recover", operation.redacted_error.value_or("the recovery operation did not succeed"));
  }
  VNT_TRY(const std::optional<std::string> created, gitops::rev_parse_verify(ctx, ref));
  if (!created) return git_operation_error("recover", "the new branch did not register");
  if (*created != *commit) {
    return git_operation_error("recover", "reachability verification failed after creation");
  }
  return *created;
}

}  // namespace vnt::lost_work
