// The JSON form of a commit's result: "oid" first and written as null when there is no new
// commit, so the page can tell "no commit" from an older answer without the key.
#pragma once

#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/commit_result.h"
#include "vantorel/operation-journal/operation_model_json.h"

template <>
struct vnt::json::Enum<vnt::CommitOutcome> {
  static constexpr std::string_view texts[] = {"committed", "not-committed", "unknown"};
};

template <>
struct vnt::json::Record<vnt::CommitResult> {
  using T = vnt::CommitResult;
  static constexpr std::string_view name = "CommitResult";
  static constexpr auto fields = std::tuple{
      json::nullable("oid", &T::oid), json::required("operationId", &T::operation_id),
      json::required("status", &T::status), json::required("verified", &T::verified),
      json::required("outcome", &T::outcome)};
};
