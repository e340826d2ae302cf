/*
 * Converts GitHub's JSON for repositories and pull request comments into the provider-neutral
 * records. The two comment converters share comment_base for the common fields and then add their
 * kind and whatever is specific to them. Missing members turn into defaults or empty optionals
 * instead of errors.
 */
#include "vantorel/provider-adapters/github.h"

#include <string>

#include "common/json_terms.h"

namespace vnt::provider_adapters {
namespace {

// The caller must still set kind. The prefix differs for each comment type because the numbers
// come from separate GitHub collections and could coincide: 7 gives "gh-ic-7" or "gh-rc-7".
ReviewComment comment_base(const json::Value& value, uint64_t pr_number, std::string_view prefix) {
  ReviewComment comment;
  comment.id = std::string(prefix) + std::to_string(unsigned_member(value, "id").value_or(0));
  comment.pr_number = pr_number;
  comment.author = person_named(string_member(member_of(value, "user"), "login"));
  comment.body = string_member(value, "body").value_or("");
  comment.created_at = string_member(value, "created_at").value_or("");
  return comment;
}

}  // namespace

ProviderRepository github_repository_from_json(const json::Value& value) {
  ProviderRepository repo;
  set_full_name(repo, string_member(value, "full_name").value_or(""));
  // Prefers the numeric id, then node_id, then the full name. The last fallback reads
  // repo.full_name, so set_full_name has to run first.
  if (const auto id = unsigned_member(value, "id"))
    repo.provider_repository_id = std::to_string(*id);
  else
    repo.provider_repository_id = string_member(value, "node_id").value_or(repo.full_name);
  repo.web_url = string_member(value, "html_url").value_or("");
  repo.ssh_url = string_member(value, "ssh_url");
  repo.https_url = string_member(value, "clone_url");
  repo.default_branch = string_member(value, "default_branch");
  repo.is_private = bool_member(value, "private").value_or(false);
  const json::Value& permissions = member_of(value, "permissions");
  // When GitHub sends no permissions, the repository counts as readable, since it was returned at
  // all, but not as writable or administrable.
  repo.permissions.read = bool_member(permissions, "pull").value_or(true);
  repo.permissions.write = bool_member(permissions, "push").value_or(false);
  repo.permissions.admin = bool_member(permissions, "admin").value_or(false);
  return repo;
}

ReviewComment github_issue_comment_from_json(const json::Value& value, uint64_t pr_number) {
  ReviewComment comment = comment_base(value, pr_number, "gh-ic-");
  comment.kind = ReviewCommentKind::Comment;
  return comment;
}

ReviewComment github_review_comment_from_json(const json::Value& value, uint64_t pr_number) {
  ReviewComment comment = comment_base(value, pr_number, "gh-rc-");
  comment.kind = ReviewCommentKind::ReviewComment;
  comment.path = string_member(value, "path");
  comment.line = unsigned_member(value, "line");
  // GitHub has no current line for a comment whose code has since changed; the line it was first
  // written on is used then. If both are missing, line stays empty.
  if (!comment.line) comment.line = unsigned_member(value, "original_line");
  comment.is_suggestion = is_suggestion_body(comment.body);
  return comment;
}

}  // namespace vnt::provider_adapters
