// The provider-neutral records both provider clients produce (a repository, a page of them,
// a review comment, the signed-in user) and the small readers they share: the lenient JSON
// parse of an answer, a required text member, the element-text collectors and the encoding
// of a value put into a request path or query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/capabilities.h"
#include "vantorel/provider-adapters/pull_requests.h"

namespace vnt::provider_adapters {

// One repository as a hosting provider describes it.
struct ProviderRepository {
  std::string provider_repository_id;  // the provider's immutable id
  std::string namespace_;              // owner or group path
  std::string name;
  std::string full_name;  // as the provider wrote it
  std::string web_url;
  std::optional<std::string> ssh_url;
  std::optional<std::string> https_url;
  std::optional<std::string> default_branch;
  bool is_private = false;
  ProviderRepositoryPermissions permissions;

  friend bool operator==(const ProviderRepository&, const ProviderRepository&) = default;
};

// One page of repository discovery; `next_cursor` only when another page exists.
struct ProviderRepositoryPage {
  std::vector<ProviderRepository> repositories;
  std::optional<std::string> next_cursor;

  friend bool operator==(const ProviderRepositoryPage&, const ProviderRepositoryPage&) = default;
};

// "comment", "review-comment", "review".
enum class ReviewCommentKind { Comment, ReviewComment, Review };

// One comment on a pull or merge request.
struct ReviewComment {
  std::string id;  // "gh-ic-…", "gh-rc-…", "gl-note-…"
  uint64_t pr_number = 0;
  Person author;
  std::string body;
  std::string created_at;  // the provider's text
  std::optional<std::string> path;
  std::optional<uint64_t> line;  // in the new version of `path`
  std::optional<bool> is_resolved;
  bool is_suggestion = false;
  std::optional<ReviewCommentKind> kind;
  std::optional<ReviewDecision> review_state;

  friend bool operator==(const ReviewComment&, const ReviewComment&) = default;
};

// The signed-in user of a connection.
struct ProviderIdentity {
  std::string id;  // the immutable user id, as text
  std::string login;
  std::string display_name;
  std::optional<std::string> avatar_url;

  friend bool operator==(const ProviderIdentity&, const ProviderIdentity&) = default;
};

// The marker that makes a comment body a proposed change.
inline constexpr std::string_view kSuggestionMarker = "```suggestion";
// The author of an item the provider names nobody for.
inline constexpr std::string_view kUnknownAuthor = "unknown";

// One whole JSON document, white space around it allowed. Otherwise VNT-PROVIDER-0001
// "invalid JSON from provider: {}" with the parser's description; an empty body fails.
Result<json::Value> parse_provider_json(std::string_view body);

// The member `key` when it holds a JSON string; otherwise VNT-PROVIDER-0001
// "missing field "{key}" in provider response".
Result<std::string> required_json_string(const json::Value& value, std::string_view key);

// The "login", "full_path" and "name" text of every element that has one, in order.
std::vector<std::string> collect_logins(const json::Value::Array& elements);
std::vector<std::string> collect_full_paths(const json::Value::Array& elements);
std::vector<std::string> collect_names(const json::Value::Array& elements);

// Every byte other than an ASCII letter, digit, '-', '.', '_' or '~' as "%XX" (upper-case
// hex), so a value can never add a path segment or a query parameter to a request.
std::string percent_encode_path_segment(std::string_view text);

}  // namespace vnt::provider_adapters
