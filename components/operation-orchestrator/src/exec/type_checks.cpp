// Which group of checks an operation type gets, and the groups that read only local
// configuration and refs: tracking branches, the lost-work recovery branch and remotes.
#include "exec/postcondition_checks.h"
#include "vantorel/base/text.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {
namespace {

// Reduces a Git run to its exit code, with an empty result when the run itself gave no output
// object. Callers can therefore tell "Git answered with code 1" from "Git gave no answer".
std::optional<int32_t> exit_code_of(const git::GitContext& ctx,
                                    const std::vector<std::string>& args) {
  auto output = git::run_git_unchecked(ctx, args);
  if (!output) return std::nullopt;
  return output->exit_code;
}

}  // namespace

// Folds a failed read and a successful read of "nothing there" into the same empty result. That
// suits checks that need a value to be present; a check for absence needs one of the "proven"
// helpers below as well.
std::optional<std::string> read_value(const Result<std::optional<std::string>>& read) {
  if (!read) return std::nullopt;
  return *read;
}

// A failed read counts as false, so a check built on this passes only on a positive answer.
bool read_true(const Result<bool>& read) { return read && *read; }

// True only when the lookup succeeded and found nothing. A failed lookup gives false, so an error
// is not taken as proof that the ref is gone.
bool ref_proven_absent(const git::GitContext& ctx, std::string_view revision) {
  const auto read = gitops::rev_parse_verify(ctx, revision);
  return read && !read->has_value();
}

bool remote_proven_absent(const git::GitContext& ctx, std::string_view name) {
  const auto read = gitops::remote_exists(ctx, name);
  return read && !*read;
}

// Relies on "git config --get" exiting with 1 when the key is missing. Code 0 means the key has a
// value, and other codes or a run without output prove nothing, so all of those give false. An
// empty optional never equals 1, which covers the last case.
bool upstream_proven_absent(const git::GitContext& ctx, std::string_view branch) {
  return exit_code_of(ctx, {"config", "--local", "--get", "branch." + std::string(branch) + ".merge"}) == 1;
}

// Compares the id with the full commit hash of each stash entry, so the caller must pass a full
// hash: an abbreviated one would match no line and look absent. An empty list from a successful
// run counts as proof, while a failed run does not.
bool stash_proven_without(const git::GitContext& ctx, std::string_view id) {
  auto output = git::run_git_unchecked(ctx, {"stash", "list", "--format=%H"});
  if (!output || output->exit_code != 0) return false;
  const std::string listed = git::lossy_utf8_string(output->stdout_bytes);
  for (std::string_view line : text::split_lines(listed))
    if (text::trim_unicode_whitespace(line) == id) return false;
  return true;
}

// Picks one group of checks by operation type. Types that share a group are told apart again
// inside it, as check_remote_config does. A type without a case adds no check here.
void check_operation_type(CheckRun& run) {
  switch (run.operation.type) {
    case OperationType::Stage:
    case OperationType::Unstage:
    case OperationType::Discard:
      return check_paths(run);
    case OperationType::BranchSetUpstream:
    case OperationType::BranchUnsetUpstream:
      return check_branch_tracking(run);
    case OperationType::LostWorkRecover:
      return check_lost_work_recover(run);
    case OperationType::Push:
    case OperationType::ForcePush:
      return check_push(run);
    case OperationType::RemoteAdd:
    case OperationType::RemoteRename:
    case OperationType::RemoteSetUrl:
    case OperationType::RemoteRemove:
    case OperationType::RemotePrune:
      return check_remote_config(run);
    case OperationType::RemoteBranchDelete:
      return check_remote_branch_delete(run);
    case OperationType::StashCreate:
    case OperationType::StashApply:
    case OperationType::StashBranch:
    case OperationType::StashDrop:
    case OperationType::StashClear:
      return check_stash(run);
    case OperationType::WorktreeCreate:
    case OperationType::WorktreeRemove:
    case OperationType::WorktreeLock:
    case OperationType::WorktreeUnlock:
    case OperationType::WorktreePrune:
      return check_worktree(run);
    case OperationType::SubmoduleUpdate:
      return check_submodule_update(run);
    case OperationType::LfsFetch:
      return check_lfs_fetch(run);
    default:
      return;
  }
}

void check_branch_tracking(CheckRun& run) {
  const std::string branch = run.raw_or_empty("branch");
  const std::optional<std::string> upstream = read_value(gitops::branch_upstream(run.ctx, branch));
  // An empty upstream alone could also come from a failed read, because read_value hides the
  // difference. The second test asks the configuration directly and settles it.
  if (run.operation.type == OperationType::BranchUnsetUpstream) {
    run.add("Branch \"" + branch + "\" no longer has a tracking branch",
            !upstream && upstream_proven_absent(run.ctx, branch));
    return;
  }
  const std::string expected = run.raw_or_empty("remote") + "/" + run.raw_or_empty("upstreamBranch");
  // An empty upstream is unequal to any string, so a failed read fails this check too.
  run.add("Branch \"" + branch + "\" now tracks \"" + expected + "\"", upstream == expected);
}

// Resolves the candidate and the branch tip separately and compares the two ids. The "^{commit}"
// suffix peels a tag down to its commit, so the comparison is between commits.
void check_lost_work_recover(CheckRun& run) {
  const std::string branch = run.raw_or_empty("branchName");
  const auto candidate =
      read_value(gitops::rev_parse_verify(run.ctx, run.raw_or_empty("candidateOid") + "^{commit}"));
  const auto tip = read_value(gitops::rev_parse_verify(run.ctx, "refs/heads/" + branch));
  // Both ids must be present before they are compared. Two empty optionals are equal, so a direct
  // comparison would pass when neither lookup found anything.
  run.add("Recovery branch \"" + branch + "\" points to the selected lost-work commit",
          candidate && tip && *candidate == *tip);
}

void check_remote_config(CheckRun& run) {
  const std::string name = run.raw_or_empty("name");
  switch (run.operation.type) {
    case OperationType::RemoteAdd:
      run.add("Remote \"" + name + "\" is configured", read_true(gitops::remote_exists(run.ctx, name)));
      return;
    case OperationType::RemoteRename: {
      const std::string old_name = run.raw_or_empty("oldName");
      const std::string new_name = run.raw_or_empty("newName");
      // Both halves are needed: the new name alone could exist beside the old one, and the old
      // name alone could be gone without a successor.
      run.add("Remote \"" + old_name + "\" was renamed to \"" + new_name + "\"",
              remote_proven_absent(run.ctx, old_name) &&
                  read_true(gitops::remote_exists(run.ctx, new_name)));
      return;
    }
    case OperationType::RemoteSetUrl: {
      const bool push = run.flag("push");
      const std::optional<std::string> url = run.trimmed("url");
      // The URL is compared as exact text after trimming the parameter. If the parameter is
      // missing, the check fails before the remote is read.
      run.add("Remote \"" + name + "\" " + (push ? "push" : "fetch") +
                  " URL matches the reviewed value",
              url && read_value(gitops::remote_url(run.ctx, name, push)) == *url);
      return;
    }
    case OperationType::RemoteRemove:
      run.add("Remote \"" + name + "\" is no longer configured",
              remote_proven_absent(run.ctx, name));
      return;
    // Of the types sent here by check_operation_type, RemotePrune is the one left for this branch.
    // Pruning drops stale remote-tracking refs and must leave the remote itself configured.
    default:
      run.add("Remote \"" + name + "\" remains configured after pruning",
              read_true(gitops::remote_exists(run.ctx, name)));
      return;
  }
}

}  // namespace vnt::orchestrator::exec::checks
