// The JSON forms of the shared provider records, as the command results write them: keys in
// declaration order, an optional that is none left out. The permissions' descriptor is in
// model_json.h, `Person`'s in the Git adapter's log_json.h.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/model_json.h"
#include "vantorel/provider-adapters/provider-adapters.h"
#include "vantorel/provider-adapters/pull_requests_json.h"

// Adds the tables for repositories and review comments to those of the two included JSON headers.
// A repository nests its permissions, while a comment nests a person and may carry a review
// decision, so both rely on descriptors declared elsewhere.
template <>
struct vnt::json::Enum<vnt::provider_adapters::ReviewCommentKind> {
  // Matched by position: `ReviewComment` has value 1 and takes texts[1], "review-comment".
  static constexpr std::string_view texts[] = {"comment", "review-comment", "review"};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::ProviderRepository> {
  using T = vnt::provider_adapters::ProviderRepository;
  static constexpr std::string_view name = "ProviderRepository";
  // The key is plain "namespace"; the member has a trailing underscore because the bare word is a
  // C++ keyword. A repository without an SSH URL has no "sshUrl" key, not a null one.
  static constexpr auto fields = std::tuple{
      json::required("providerRepositoryId", &T::provider_repository_id),
      json::required("namespace", &T::namespace_),
      json::required("name", &T::name),
      json::required("fullName", &T::full_name),
      json::required("webUrl", &T::web_url),
      json::optional("sshUrl", &T::ssh_url),
      json::optional("httpsUrl", &T::https_url),
      json::optional("defaultBranch", &T::default_branch),
      json::required("isPrivate", &T::is_private),
      json::required("permissions", &T::permissions)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::ReviewComment> {
  using T = vnt::provider_adapters::ReviewComment;
  static constexpr std::string_view name = "ReviewComment";
  // "isResolved" has three outcomes: true, false, or no key when the state is none, so an explicit
  // false stays distinct from not known. "isSuggestion" is a plain flag and is written even when
  // false.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("prNumber", &T::pr_number),
      json::required("author", &T::author),
      json::required("body", &T::body),
      json::required("createdAt", &T::created_at),
      json::optional("path", &T::path),
      json::optional("line", &T::line),
      json::optional("isResolved", &T::is_resolved),
      json::required("isSuggestion", &T::is_suggestion),
      json::optional("kind", &T::kind),
      json::optional("reviewState", &T::review_state)};
};
