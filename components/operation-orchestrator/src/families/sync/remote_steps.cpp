// Steps of fetch, pull, push, force-push and the remote settings. Every step that contacts a
// remote first has the repository's own configuration checked, so that contacting it cannot
// start a program the repository chose; a push names the branch on both sides of its
// refspec, and a forced push always carries a lease.
#include <string>

#include "families/sync/sync.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

using Steps = std::vector<CommandStep>;

// Wraps from_args for commands that must not be cancelled; builders that call from_args directly
// keep the cancellation behavior it sets.
CommandStep non_cancellable(std::vector<std::string> args, std::string label) {
  CommandStep step = CommandStep::from_args(std::move(args), std::move(label));
  step.cancellation = CancellationBehavior::NonCancellable;
  return step;
}

// "deepen": an optional "+" and decimal digits with a value that fits in 32 unsigned bits.
Result<uint64_t> deepen_count(std::string_view text) {
  // A result of 0 covers both unusable text and a real zero, so the code below only chooses the
  // message. "+0" and "000" leave nothing but zeros and get "at least 1"; "abc", "+" and empty
  // text get "must be a commit count".
  const uint64_t count = gitops::read_decimal_count(text, 4294967295ULL);
  if (count > 0) return count;
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of('0') != std::string_view::npos)
    return invalid_request_error("deepen must be a commit count");
  return invalid_request_error("deepen must be at least 1");
}

// Validates the remote and passes the configuration gate before any argument is assembled. With
// remote "origin", prune set and deepen "+5", the command is: fetch --progress --prune --deepen=5
// origin.
Result<Steps> fetch(const git::GitContext& ctx, const ParameterMap& parameters) {
  const std::optional<std::string> deepen = gitops::param_optional(parameters, "deepen");
  const bool unshallow = gitops::param_flag(parameters, "unshallow");
  const std::optional<std::string> remote = gitops::param_optional(parameters, "remote");
  if (remote) VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, *remote));
  // Called for its failure alone; the configuration it reads is discarded. Without a named remote
  // it gets nullopt, since Git then picks what to fetch from by itself.
  VNT_TRY_VOID(git::ops::read_remote_config(
      ctx, remote ? std::optional<std::string_view>(*remote) : std::nullopt));
  std::vector<std::string> args = {"fetch", "--progress"};
  if (gitops::param_flag(parameters, "prune")) args.push_back("--prune");
  // Unshallow wins when both are given, and the deepen text is then not even parsed. plan_fetch
  // gives it the same priority in its summary, so both must change together.
  if (unshallow) {
    args.push_back("--unshallow");
  } else if (deepen) {
    VNT_TRY(auto count, deepen_count(*deepen));
    // Printed from the parsed number, not from the parameter's text, so a leading "+" or zeros
    // never reach the command line.
    args.push_back("--deepen=" + std::to_string(count));
  }
  if (remote) args.push_back(*remote);
  return Steps{CommandStep::from_args(std::move(args), "fetch")};
}

// Maps the mode to one of three fixed options, so the caller's text itself never becomes an
// argument. The match is exact: "Merge" is refused, while a missing mode means "merge".
Result<Steps> pull(const git::GitContext& ctx, const ParameterMap& parameters) {
  const std::string mode = gitops::param_optional(parameters, "mode").value_or("merge");
  const char* argument = nullptr;
  if (mode == "merge")
    argument = "--no-rebase";
  else if (mode == "rebase")
    argument = "--rebase";
  else if (mode == "ff-only")
    argument = "--ff-only";
  else
    return invalid_request_error("mode must be merge, rebase or ff-only");
  // The command names no remote, so the gate is asked without one as well.
  VNT_TRY_VOID(git::ops::read_remote_config(ctx, std::nullopt));
  return Steps{non_cancellable({"pull", argument}, "pull")};
}

// Checks the remote and its configuration first because both outcomes, tags or a branch, contact
// it. After that the tag push returns early, and what follows deals with one branch only.
Result<Steps> push(const git::GitContext& ctx, OperationType type,
                   const ParameterMap& parameters) {
  const std::string remote = gitops::param_optional(parameters, "remote").value_or("origin");
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, remote));
  VNT_TRY_VOID(git::ops::read_remote_config(ctx, remote));
  const bool force_flag = gitops::param_flag(parameters, "forceWithLease");
  const bool set_upstream = gitops::param_flag(parameters, "setUpstream");
  // Tags take neither a lease nor an upstream, so those combinations are refused rather than
  // silently dropped; a caller who asked for a lease would otherwise believe that the push had
  // one.
  if (gitops::param_flag(parameters, "pushTags")) {
    if (type == OperationType::ForcePush || force_flag)
      return invalid_request_error(
          "force-with-lease applies to a branch; push tags separately without it");
    if (set_upstream)
      return invalid_request_error("setUpstream applies to a branch; push tags separately");
    return Steps{non_cancellable({"push", remote, "--tags"}, "push-tags")};
  }
  std::optional<std::string> branch = gitops::param_optional(parameters, "ref");
  if (!branch) {
    VNT_TRY(branch, gitops::current_branch(ctx));
  }
  // current_branch succeeds without a name when HEAD is detached, so the absence has to be caught
  // here before the name is dereferenced.
  if (!branch) return invalid_request_error("detached HEAD: parameter \"ref\" is required");
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, *branch));
  std::vector<std::string> args = {"push"};
  // With a basis the lease is pinned to that exact commit: branch "topic" and basis "abc123" give
  // --force-with-lease=refs/heads/topic:abc123. Without one, Git compares with the remote-tracking
  // ref, which any fetch in the meantime may have moved.
  if (type == OperationType::ForcePush || force_flag) {
    if (auto basis = gitops::param_optional(parameters, "leaseBasis"))
      args.push_back("--force-with-lease=refs/heads/" + *branch + ":" + *basis);
    else
      args.push_back("--force-with-lease");
  }
  if (set_upstream) args.push_back("--set-upstream");
  args.push_back(remote);
  // Full ref names on both sides keep a tag of the same name, or push mappings in the
  // configuration, from deciding what is sent or where it lands.
  args.push_back("refs/heads/" + *branch + ":refs/heads/" + *branch);
  return Steps{non_cancellable(std::move(args), "push")};
}

// Both commands only write local configuration, so the name and URL are validated but the remote's
// configuration is not gated. The push flag matters for set-url alone; an add returns before it is
// read.
Result<Steps> remote_add_or_set_url(const git::GitContext& ctx, OperationType type,
                                    const ParameterMap& parameters) {
  VNT_TRY(auto name, gitops::param_required(parameters, "name"));
  VNT_TRY(auto url, gitops::param_required(parameters, "url"));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, name));
  VNT_TRY_VOID(git::validate_remote_url(url));
  if (type == OperationType::RemoteAdd)
    return Steps{CommandStep::from_args({"remote", "add", name, url}, "remote-add")};
  std::vector<std::string> args = {"remote", "set-url"};
  if (gitops::param_flag(parameters, "push")) args.push_back("--push");
  args.push_back(name);
  args.push_back(url);
  return Steps{CommandStep::from_args(std::move(args), "remote-set-url")};
}

// The old name is validated like the new one, because both become arguments of the command.
Result<Steps> remote_rename(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto old_name, gitops::param_required(parameters, "oldName"));
  VNT_TRY(auto new_name, gitops::param_required(parameters, "newName"));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, old_name));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, new_name));
  return Steps{CommandStep::from_args({"remote", "rename", old_name, new_name}, "remote-rename")};
}

Result<Steps> remote_remove(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto name, gitops::param_required(parameters, "name"));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, name));
  return Steps{CommandStep::from_args({"remote", "remove", name}, "remote-remove")};
}

Result<Steps> remote_prune(const git::GitContext& ctx, const ParameterMap& parameters) {
  VNT_TRY(auto name, gitops::param_required(parameters, "name"));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, name));
  // The prune contacts the remote, so it passes the same configuration gate as a fetch.
  VNT_TRY_VOID(git::ops::read_remote_config(ctx, name));
  return Steps{non_cancellable({"remote", "prune", name}, "remote-prune")};
}

// The remote name, branch name and configuration gate must all pass before the step exists,
// because the deletion acts on the server. It is marked non-cancellable like the other pushes.
Result<Steps> remote_branch_delete(const git::GitContext& ctx, const ParameterMap& parameters) {
  const std::string remote = gitops::param_optional(parameters, "remote").value_or("origin");
  VNT_TRY(auto branch, gitops::param_required(parameters, "branch"));
  VNT_TRY_VOID(gitops::validate_usable_remote_name(ctx, remote));
  VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch));
  VNT_TRY_VOID(git::ops::read_remote_config(ctx, remote));
  return Steps{non_cancellable({"push", remote, "--delete", branch}, "remote-branch-delete")};
}

}  // namespace

// Sends each type to its builder; push and force-push share one, as do add and set-url, and those
// receive the type to tell them apart. A type without a case returns an error rather than an empty
// list, so it cannot pass for an operation with nothing to run.
Result<std::vector<CommandStep>> remote_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters) {
  switch (type) {
    case OperationType::Fetch: return fetch(ctx, parameters);
    case OperationType::Pull: return pull(ctx, parameters);
    case OperationType::Push:
    case OperationType::ForcePush: return push(ctx, type, parameters);
    case OperationType::RemoteAdd:
    case OperationType::RemoteSetUrl: return remote_add_or_set_url(ctx, type, parameters);
    case OperationType::RemoteRename: return remote_rename(ctx, parameters);
    case OperationType::RemoteRemove: return remote_remove(ctx, parameters);
    case OperationType::RemotePrune: return remote_prune(ctx, parameters);
    case OperationType::RemoteBranchDelete: return remote_branch_delete(ctx, parameters);
    default: break;
  }
  return invalid_request_error("operation type " + type_variant_name(type) +
                               " is not supported by the engine yet");
}

}  // namespace vnt::orchestrator::commands
