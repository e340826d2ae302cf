// The guards of branches someone else may be working on: an agent session's branch lease,
// the remote tip a push was planned against, and the recovery ref before a force-push.
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/operation_traits.h"

namespace vnt::orchestrator::exec {
namespace {

// The value exactly as stored; an empty one names nothing.
std::optional<std::string> stored_name(const ParameterMap& parameters, std::string_view key) {
  auto value = gitops::param_raw(parameters, key);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// Failing when Git cannot say which branch HEAD is on: a guard that guessed "none" would
// let the operation pass unguarded.
Result<std::optional<std::string>> pushed_branch(const git::GitContext& ctx,
                                                 const ParameterMap& parameters) {
  if (auto ref = gitops::param_optional(parameters, "ref")) return ref;
  return gitops::current_branch(ctx);
}

Result<std::optional<std::string>> leased_branch(const git::GitContext& ctx,
                                                 const OperationRecord& operation) {
  const OperationTraits& traits = operation_traits(operation.type);
  switch (traits.leased_branch) {
    case LeasedBranch::Current: return gitops::current_branch(ctx);
    case LeasedBranch::Pushed: return pushed_branch(ctx, operation.input_parameters);
    case LeasedBranch::Named: return stored_name(operation.input_parameters, traits.leased_parameter);
    case LeasedBranch::None: break;
  }
  return std::optional<std::string>();
}

std::string remote_of(const ParameterMap& parameters) {
  return gitops::param_optional(parameters, "remote").value_or("origin");
}

// The first word "ls-remote" prints for the branch. Not asked when the repository's own
// configuration would make Git run a program of its choosing to reach the remote.
std::optional<std::string> listed_tip(const git::GitContext& ctx, const std::string& remote,
                                      const std::string& branch) {
  if (!git::ops::read_remote_config(ctx, remote)) return std::nullopt;
  auto listed = git::ops::list_remote_refs(ctx, {remote, "refs/heads/" + branch});
  // A run that failed or was cut lists nothing to trust, whatever it printed first.
  if (!listed) return std::nullopt;
  return git::parse_ls_remote_first_word(*listed);
}

}  // namespace

Result<void> agent_session_check(const std::shared_ptr<policy::BranchLeaseSource>& source,
                                 const git::GitContext& ctx, std::string_view repository_id,
                                 const OperationRecord& operation) {
  if (!source) return Ok{};
  VNT_TRY(const std::optional<std::string> branch, leased_branch(ctx, operation));
  if (!branch) return Ok{};
  return source->check_branch_lease(std::string(repository_id), *branch,
                                    gitops::param_raw(operation.input_parameters,
                                                      "agentSessionId"));
}

Result<void> verify_push_lease(const git::GitContext& ctx, const ParameterMap& parameters) {
  const std::string remote = remote_of(parameters);
  VNT_TRY(const std::optional<std::string> branch, pushed_branch(ctx, parameters));
  if (!branch) return Ok{};
  const std::string label = remote + "/" + *branch;
  const std::optional<std::string> basis = gitops::param_optional(parameters, "leaseBasis");
  // Read in every case: a push without a basis still shows the remote was asked.
  std::optional<std::string> live = listed_tip(ctx, remote, *branch);
  if (!live) {
    VNT_TRY(live, gitops::rev_parse_verify(ctx, "refs/remotes/" + label));
  }
  if (!basis) return Ok{};
  if (!live || *live != *basis) return remote_moved_error(label);
  return Ok{};
}

Result<std::optional<commands::CommandStep>> recovery_ref_step(const git::GitContext& ctx,
                                                               const ParameterMap& parameters) {
  using Step = std::optional<commands::CommandStep>;
  VNT_TRY(const std::optional<std::string> branch, pushed_branch(ctx, parameters));
  if (!branch) return Step();
  std::optional<std::string> basis = gitops::param_optional(parameters, "leaseBasis");
  if (!basis) {
    VNT_TRY(basis,
            gitops::rev_parse_verify(ctx, "refs/remotes/" + remote_of(parameters) + "/" + *branch));
  }
  if (!basis) return Step();
  return Step(commands::CommandStep::from_args(
      {"update-ref", "-m", "vantorel: keep the remote tip before a force push",
       "refs/vantorel/recover/" + *branch + "-pre-force-push", *basis},
      std::string(kRecoveryRefLabel)));
}

}  // namespace vnt::orchestrator::exec
