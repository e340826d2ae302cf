// The JSON forms of the policy engine's records, apart from its facade so that only the files
// that write or read them parse the JSON templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/policy-engine/policy-engine.h"

template <>
struct vnt::json::Enum<vnt::policy::LeaseScope> {
  static constexpr std::string_view texts[] = {"local-advisory", "team-enforced"};
};

template <>
struct vnt::json::Record<vnt::policy::PolicyOverride> {
  using T = vnt::policy::PolicyOverride;
  static constexpr std::string_view name = "PolicyOverride";
  static constexpr auto fields = std::tuple{json::required("id", &T::id),
                                            json::optional("operationId", &T::operation_id),
                                            json::required("policyId", &T::policy_id),
                                            json::required("policyName", &T::policy_name),
                                            json::required("actor", &T::actor),
                                            json::required("reason", &T::reason),
                                            json::required("createdAt", &T::created_at)};
};
