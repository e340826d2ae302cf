// Status completion, decorated history pages and remote-tracking branch commits.
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::engine {
namespace {

enum class Retype { LocalWhenUnknown, Keep };

// The log only knows decoration texts; the ref list knows what each ref really is.
Result<std::vector<git::CommitSummary>> decorate(const GitRepoContext& ctx,
                                                 std::vector<git::CommitSummary> page,
                                                 Retype retype) {
  if (page.empty()) return page;
  VNT_TRY(std::vector<git::GitRef> refs, git::ops::list_refs_with_upstream(ctx));
  for (git::CommitSummary& commit : page) {
    for (git::GitRef& ref : commit.refs) {
      auto known = std::find_if(refs.begin(), refs.end(),
                                [&](const git::GitRef& r) { return r.name == ref.name; });
      if (known != refs.end()) {
        ref.type = known->type;
        ref.upstream = known->upstream;
        ref.ahead_behind = known->ahead_behind;
      } else if (retype == Retype::LocalWhenUnknown && ref.type == git::RefType::RemoteBranch) {
        // A local branch with a slash in its name decorates like a remote-tracking one.
        ref.type = git::RefType::LocalBranch;
        ref.name = "refs/heads/" + ref.short_name;
      }
    }
  }
  return page;
}

}  // namespace

Result<git::RepositoryStatus> repository_status(const GitRepoContext& ctx) {
  VNT_TRY(git::RepositoryStatus status, git::ops::capture_status(ctx));
  VNT_TRY_VOID(git::ops::sparse_shallow_info(ctx, status));
  return status;
}

Result<std::vector<git::CommitSummary>> commit_log(const GitRepoContext& ctx, uint32_t skip,
                                                   uint32_t max_count) {
  VNT_TRY(auto page, git::ops::commit_log(ctx, skip, max_count));
  return decorate(ctx, std::move(page), Retype::LocalWhenUnknown);
}

Result<std::vector<git::CommitSummary>> file_history(const GitRepoContext& ctx,
                                                     std::string_view path, uint32_t limit) {
  VNT_TRY(auto page, git::ops::file_history(ctx, path, limit));
  return decorate(ctx, std::move(page), Retype::Keep);
}

Result<std::string> remote_branch_commit(const GitRepoContext& ctx, std::string_view remote,
                                         std::string_view branch) {
  VNT_TRY_VOID(git::validate_remote_name(remote));
  constexpr std::string_view kHeads = "refs/heads/";
  if (branch.starts_with(kHeads)) branch.remove_prefix(kHeads.size());
  VNT_TRY_VOID(git::validate_branch_name(branch));
  const std::string ref = "refs/remotes/" + std::string(remote) + "/" + std::string(branch);
  auto commit = tree::resolve_object(ctx, ref, "commit");
  if (commit) return commit;
  return invalid_request_error("\"" + ref +
                               "\" is not in this repository; fetch the remote before reviewing it");
}

}  // namespace vnt::engine
