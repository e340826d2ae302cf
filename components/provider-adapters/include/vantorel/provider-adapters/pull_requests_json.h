// The JSON form of pull requests, reviewers, checks and their enumerations, the one form the
// response cache and the user interface share: keys in declaration order, an optional that is
// none left out (absent or null read as none), `detailsPartial` always written and read as
// false when absent. Every record also reads from an array of its values. `Person`'s
// descriptor is the Git adapter's (log_json.h).
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/git-domain/records_json.h"
#include "vantorel/git-native-adapter/log_json.h"
#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/provider-adapters.h"

// Describes the pull request types to the JSON library as compile-time tables, with no conversion
// code of its own. Each enumeration gets a list of texts, tied to its enumerators by position
// alone, and each record a tuple pairing a key with a member pointer. Converting a pull request
// also draws on the reviewer, check and enumeration tables, through the types of its members. C++
// requires these specialisations to be declared before the first use that would instantiate them.
template <>
struct vnt::json::Enum<vnt::provider_adapters::PullRequestState> {
  static constexpr std::string_view texts[] = {"open", "draft", "merged", "closed"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::ReviewDecision> {
  // `None` has a text of its own and is not an absent value: a reviewer in that state is written
  // as "state":"none".
  static constexpr std::string_view texts[] = {"approved", "changes-requested",
                                               "review-required", "none"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::PullRequestMergeability> {
  // Same order as the enumerators: `Unknown` has value 4 and texts[4] is "unknown". Swapping two
  // texts still compiles but changes what cached entries mean.
  static constexpr std::string_view texts[] = {"mergeable", "conflicting", "checking", "blocked",
                                               "unknown"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::CheckRunState> {
  static constexpr std::string_view texts[] = {"success",   "failure", "pending",
                                               "cancelled", "neutral", "skipped"};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::PrReviewer> {
  using T = vnt::provider_adapters::PrReviewer;
  static constexpr std::string_view name = "PrReviewer";
  // A reviewer without "state" is refused; the member's initial value `None` does not stand in for
  // it.
  static constexpr auto fields =
      std::tuple{json::required("person", &T::person), json::required("state", &T::state)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::CheckRun> {
  using T = vnt::provider_adapters::CheckRun;
  static constexpr std::string_view name = "CheckRun";
  // With all three optionals none, a check is just
  // {"id":"gh-check-1","name":"build","state":"success"}. A duration of 0 is still a value, so it
  // is written as "durationSec":0.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),           json::required("name", &T::name),
      json::required("state", &T::state),     json::optional("durationSec", &T::duration_sec),
      json::optional("url", &T::url),         json::optional("cachedAt", &T::cached_at)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::PullRequest> {
  using T = vnt::provider_adapters::PullRequest;
  static constexpr std::string_view name = "PullRequest";
  // The order here sets the written key order and what each position means in the array form, so
  // inserting a field in the middle shifts the later ones. A new required key would make cached
  // lists without it unreadable as a whole, since one refusal ends the read; an optional or
  // defaulted key avoids that. Empty lists and an empty `head_oid` still need their keys.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("repositoryId", &T::repository_id),
      json::required("number", &T::number),
      json::required("provider", &T::provider),
      json::required("title", &T::title),
      json::required("state", &T::state),
      json::required("author", &T::author),
      json::required("baseRef", &T::base_ref),
      json::required("headRef", &T::head_ref),
      json::required("headOid", &T::head_oid),
      json::required("createdAt", &T::created_at),
      json::required("updatedAt", &T::updated_at),
      json::required("url", &T::url),
      json::required("isDraft", &T::is_draft),
      json::required("mergeable", &T::mergeable),
      json::required("reviewDecision", &T::review_decision),
      json::required("reviewers", &T::reviewers),
      json::required("labels", &T::labels),
      json::optional("milestone", &T::milestone),
      json::required("linkedIssueKeys", &T::linked_issue_keys),
      json::required("checks", &T::checks),
      json::required("commitsCount", &T::commits_count),
      json::required("additions", &T::additions),
      json::required("deletions", &T::deletions),
      json::required("changedFiles", &T::changed_files),
      json::required("commentCount", &T::comment_count),
      json::required("dependsOnPrNumbers", &T::depends_on_pr_numbers),
      json::optional("changeSetId", &T::change_set_id),
      json::required("unreadActivity", &T::unread_activity),
      json::defaulted("detailsPartial", &T::details_partial)};
};
