// The JSON forms of a commit: the request as the page sends it ("rawExpectedStagedPaths" left
// out of the array form as its last element), and the result, "oid" first,
// written as null when no commit is known, "redactedError" last, and only on a commit that was
// not made.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/app-core/commit.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"

template <>
struct vnt::json::Record<vnt::core::CommitRequest> {
  using T = vnt::core::CommitRequest;
  static constexpr std::string_view name = "CommitRequest";
  static constexpr auto fields = std::tuple{
      json::required("requestId", &T::request_id),
      json::required("message", &T::message),
      json::optional("description", &T::description),
      json::required("amend", &T::amend),
      json::required("profileId", &T::profile_id),
      json::optional("newBranchName", &T::new_branch_name),
      json::required("sign", &T::sign),
      json::required("expectedIndexTreeOid", &T::expected_index_tree_oid),
      json::required("expectedStagedPaths", &T::expected_staged_paths),
      json::required("expectedHeadRef", &T::expected_head_ref),
      json::optional("expectedHeadOid", &T::expected_head_oid),
      json::defaulted("rawExpectedStagedPaths", &T::raw_expected_staged_paths)};
};

template <>
struct vnt::json::Enum<vnt::core::CommitOutcome> {
  static constexpr std::string_view texts[] = {"committed", "not-committed", "unknown"};
};

template <>
struct vnt::json::Record<vnt::core::CommitResult> {
  using T = vnt::core::CommitResult;
  static constexpr std::string_view name = "CommitResult";
  static constexpr auto fields = std::tuple{
      json::nullable("oid", &T::oid), json::required("operationId", &T::operation_id),
      json::required("status", &T::status), json::required("verified", &T::verified),
      json::required("outcome", &T::outcome),
      json::optional("redactedError", &T::redacted_error)};
};
