// The JSON form of a search hit, as the "history_search" answer writes each element of its
// array: every member always written, in this order.
#pragma once

#include <tuple>

#include "vantorel/history-tools/history-tools.h"
#include "vantorel/json/json.h"

namespace vnt::json {

template <>
struct Record<history_tools::IndexedCommit> {
  using T = history_tools::IndexedCommit;
  static constexpr std::string_view name = "IndexedCommit";
  static constexpr auto fields = std::tuple{required("oid", &T::oid),
                                            required("authorName", &T::author_name),
                                            required("authorEmail", &T::author_email),
                                            required("subject", &T::subject),
                                            required("message", &T::message),
                                            required("date", &T::date)};
};

}  // namespace vnt::json
