// Status completion, decorated history pages and remote-tracking branch commits.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::engine {
namespace {

// The log names every decorated ref in full; the ref list knows its upstream and counts.
Result<std::vector<git::CommitSummary>> decorate(const GitRepoContext& ctx,
                                                 std::vector<git::CommitSummary> page) {
  // An empty page has no refs to complete, so it costs no ref listing and cannot fail because of
  // one.
  if (page.empty()) return page;
  VNT_TRY(std::vector<git::GitRef> refs, git::ops::list_refs_with_upstream(ctx));
  // Keys and pointers refer into refs, which must stay alive and unchanged while the map is in
  // use.
  std::unordered_map<std::string_view, const git::GitRef*> by_name;
  by_name.reserve(refs.size());
  for (const git::GitRef& ref : refs) by_name.emplace(ref.name, &ref);
  for (git::CommitSummary& commit : page) {
    for (git::GitRef& ref : commit.refs) {
      auto known = by_name.find(ref.name);
      // A ref the listing does not have, for example one deleted between the two reads, keeps what
      // the log said about it.
      if (known == by_name.end()) continue;
      ref.type = known->second->type;
      ref.upstream = known->second->upstream;
      ref.ahead_behind = known->second->ahead_behind;
    }
  }
  return page;
}

}  // namespace

Result<git::RepositoryStatus> repository_status(const GitRepoContext& ctx,
                                                git::StatusReadings* readings) {
  return git::ops::repository_status(ctx, readings);
}

// Decoration only fills in refs, so the page keeps the adapter's order and length; a failed ref
// listing still fails the whole page.
Result<std::vector<git::CommitSummary>> commit_log(const GitRepoContext& ctx, uint32_t skip,
                                                   uint32_t max_count) {
  VNT_TRY(auto page, git::ops::commit_log(ctx, skip, max_count));
  return decorate(ctx, std::move(page));
}

Result<std::vector<git::CommitSummary>> file_history(const GitRepoContext& ctx,
                                                     std::string_view path, uint32_t limit) {
  VNT_TRY(auto page, git::ops::file_history(ctx, path, limit));
  return decorate(ctx, std::move(page));
}

// Remote "origin" with branch "main" or "refs/heads/main" looks up "refs/remotes/origin/main".
Result<std::string> remote_branch_commit(const GitRepoContext& ctx, std::string_view remote,
                                         std::string_view branch) {
  VNT_TRY_VOID(git::validate_remote_name(remote));
  constexpr std::string_view kHeads = "refs/heads/";
  if (branch.starts_with(kHeads)) branch.remove_prefix(kHeads.size());
  // Checked after the prefix is cut, so the name tested is exactly the one placed in the ref.
  VNT_TRY_VOID(git::validate_branch_name(branch));
  const std::string ref = "refs/remotes/" + std::string(remote) + "/" + std::string(branch);
  // Only Git's own "no such commit" asks for a fetch; a run that failed is its error.
  VNT_TRY(std::optional<std::string> commit, git::ops::resolve_commit(ctx, ref));
  // No commit, or an id that is not full, ends in the missing-ref error below.
  if (commit && git::is_full_object_id(*commit)) return *std::move(commit);
  return remote_ref_missing_error(ref, remote);
}

}  // namespace vnt::engine
