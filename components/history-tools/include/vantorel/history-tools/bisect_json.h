// The JSON forms of a bisect's state: keys in this order, "currentOid" null when HEAD does
// not resolve, "foundOid" left out until Git names the first bad commit.
#pragma once

#include <tuple>

#include "vantorel/history-tools/history-tools.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Enum<vnt::history_tools::BisectVerdict> {
  static constexpr std::string_view texts[] = {"good", "bad", "skip"};
};

namespace vnt::json {

template <>
struct Record<history_tools::BisectStep> {
  using T = history_tools::BisectStep;
  static constexpr std::string_view name = "BisectStep";
  static constexpr auto fields = std::tuple{required("oid", &T::oid),
                                            required("verdict", &T::verdict)};
};

template <>
struct Record<history_tools::BisectState> {
  using T = history_tools::BisectState;
  static constexpr std::string_view name = "BisectState";
  static constexpr auto fields = std::tuple{required("active", &T::active),
                                            required("goodOid", &T::good_oid),
                                            required("badOid", &T::bad_oid),
                                            nullable("currentOid", &T::current_oid),
                                            required("steps", &T::steps),
                                            optional("foundOid", &T::found_oid),
                                            required("remainingEstimate", &T::remaining_estimate)};
};

}  // namespace vnt::json
