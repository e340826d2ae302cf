// Probes of references and revisions, on the adapter's queries.
#include <algorithm>
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/base/text.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

// Callers get three outcomes: an id, absent when the revision names nothing, and an error when the
// query itself failed.
Result<std::optional<std::string>> rev_parse_verify(const git::GitContext& ctx,
                                                    std::string_view revision) {
  VNT_TRY(std::optional<std::string> id, git::ops::resolve_revision(ctx, revision));
  // An empty answer names nothing.
  if (id && id->empty()) return std::optional<std::string>();
  return id;
}

Result<std::optional<std::string>> current_branch(const git::GitContext& ctx) {
  return git::ops::current_branch(ctx);
}

Result<std::string> head_ref_name(const git::GitContext& ctx) {
  VNT_TRY(auto branch, current_branch(ctx));
  // On branch "main" this is "refs/heads/main". With no current branch it is "HEAD", so the result
  // is a usable ref name in both cases.
  return branch ? "refs/heads/" + *branch : std::string("HEAD");
}

Result<std::optional<std::string>> branch_upstream(const git::GitContext& ctx,
                                                   std::string_view branch) {
  return git::ops::branch_upstream(ctx, branch);
}

Result<std::optional<std::string>> current_branch_upstream(const git::GitContext& ctx) {
  VNT_TRY(auto branch, current_branch(ctx));
  // Without a current branch there is nothing to have an upstream, so the answer is absent and not
  // an error.
  if (!branch) return std::optional<std::string>();
  return branch_upstream(ctx, *branch);
}

Result<bool> local_branch_exists(const git::GitContext& ctx, std::string_view name) {
  // The full ref name keeps a tag or remote branch of the same name from counting as a local
  // branch.
  VNT_TRY(auto tip, rev_parse_verify(ctx, "refs/heads/" + std::string(name)));
  return tip.has_value();
}

Result<void> resolve_commit(const git::GitContext& ctx, std::string_view reference) {
  // Must come before the reference is used: text starting with '-' could be read by Git as an
  // option.
  VNT_TRY_VOID(validate_git_argument(reference, "reference"));
  // The suffix makes Git follow an annotated tag to its commit and refuse a tree or blob. The id
  // found is dropped, as callers learn only whether there is one.
  VNT_TRY(auto commit, rev_parse_verify(ctx, std::string(reference) + "^{commit}"));
  if (commit) return Ok{};
  return invalid_request_error("\"" + std::string(reference) + "\" does not resolve to a commit");
}

Result<std::optional<std::string>> remote_url(const git::GitContext& ctx, std::string_view name,
                                              bool push) {
  return git::ops::remote_get_url(ctx, name, push);
}

Result<bool> remote_exists(const git::GitContext& ctx, std::string_view name) {
  // A remote counts as existing when it has a fetch URL.
  VNT_TRY(auto url, remote_url(ctx, name, false));
  return url.has_value();
}

Result<std::vector<std::string>> other_ref_names(const git::GitContext& ctx,
                                                 std::string_view excluded) {
  // A listing that failed would exclude no ref, and every commit would read as lost.
  VNT_TRY(std::vector<std::string> refs, git::ops::list_ref_names(ctx));
  // Whole names are compared, so the excluded name must be spelled as in the listing. A short
  // "main" would not remove "refs/heads/main".
  std::erase(refs, excluded);
  return refs;
}

Result<std::optional<std::string>> remote_ref_containing(const git::GitContext& ctx,
                                                         std::string_view commit) {
  if (commit.empty()) return std::optional<std::string>();
  // A listing that failed would read as a commit never published.
  VNT_TRY(const std::vector<std::string> refs, git::ops::list_ref_names(ctx, {"refs/remotes/"}));
  for (const std::string& ref : refs) {
    // Asks once per ref and stops at the first that contains the commit, so the cost grows with
    // the number of remote refs. A failed question ends the search with an error instead of
    // passing to the next ref.
    VNT_TRY(const bool contained, is_ancestor(ctx, commit, ref));
    if (contained) return std::optional<std::string>(ref);
  }
  return std::optional<std::string>();
}

Result<bool> is_ancestor(const git::GitContext& ctx, std::string_view a, std::string_view b) {
  return git::ops::is_ancestor(ctx, a, b);
}

bool stash_contains(const git::GitContext& ctx, std::string_view id) {
  auto listing = git::ops::list_stash_ids(ctx);
  // A listing that failed or was cut short gives false, even if the id is among those read. So
  // true means the id was seen in a whole listing, while false does not prove that it is absent.
  if (!listing || listing->cut_short) return false;
  return std::find(listing->ids.begin(), listing->ids.end(), id) != listing->ids.end();
}

}  // namespace vnt::orchestrator::gitops
