// Push and remote branch deletion: what the remote itself lists after the step, read with
// "ls-remote" once the remote's configuration has been found to start no program of the
// repository's choosing.
#include "families/sync/sync.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::exec::checks {
namespace {

std::string remote_of(const CheckRun& run) {
  std::optional<std::string> remote = run.trimmed("remote");
  return remote && !remote->empty() ? *remote : "origin";
}

// The listing of `refs` on the remote, or none when Git could not give one: a remote whose
// name or configuration would have Git start a chosen program is never contacted.
std::optional<std::string> list_remote(const CheckRun& run, const std::string& remote,
                                       const std::vector<std::string>& args) {
  if (!git::validate_remote_name(remote) || !git::ops::read_remote_config(run.ctx, remote))
    return std::nullopt;
  auto listed = git::ops::list_remote_refs(run.ctx, args);
  if (!listed) return std::nullopt;
  return std::move(*listed);
}

}  // namespace

void check_push(CheckRun& run) {
  const std::string remote = remote_of(run);
  if (run.flag("pushTags")) {
    run.add("Remote \"" + remote + "\" accepted a tag namespace read after the push",
            list_remote(run, remote, {"--tags", remote}).has_value());
    return;
  }
  std::optional<std::string> branch = run.trimmed("ref");
  if (!branch || branch->empty()) branch = read_value(gitops::current_branch(run.ctx));
  if (!branch) {
    run.add("A branch was available to verify after the push", false);
  } else {
    const std::string ref = "refs/heads/" + *branch;
    std::optional<std::string> local = read_value(gitops::rev_parse_verify(run.ctx, ref));
    if (!local) local = run.head_commit;
    std::optional<std::string> remote_tip;
    if (auto listed = list_remote(run, remote, {remote, ref}))
      remote_tip = git::parse_ls_remote_first_word(*listed);
    run.add("Remote \"" + remote + "\" branch \"" + *branch + "\" points to the local tip",
            local && remote_tip && *local == *remote_tip);
  }
  if (!run.flag("setUpstream")) return;
  if (!branch) {
    run.add("Current branch has a verified upstream", false);
    return;
  }
  const std::string expected = remote + "/" + *branch;
  run.add("Current branch now tracks \"" + expected + "\"",
          read_value(gitops::branch_upstream(run.ctx, *branch)) == expected);
}

void check_remote_branch_delete(CheckRun& run) {
  const std::string remote = remote_of(run);
  const std::string branch = run.raw_or_empty("branch");
  auto listed = list_remote(run, remote, {remote, "refs/heads/" + branch});
  run.add("Remote branch \"" + branch + "\" is absent from \"" + remote + "\"",
          listed && !git::parse_ls_remote_first_word(*listed));
}

}  // namespace vnt::orchestrator::exec::checks
