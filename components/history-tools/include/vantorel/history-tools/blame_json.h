// The JSON form of a blamed line: every member always written, in this order.
#pragma once

#include <tuple>

#include "vantorel/history-tools/history-tools.h"
#include "vantorel/json/json.h"

namespace vnt::json {

template <>
struct Record<history_tools::BlameLine> {
  using T = history_tools::BlameLine;
  static constexpr std::string_view name = "BlameLine";
  static constexpr auto fields =
      std::tuple{required("lineNo", &T::line_no),         required("oid", &T::oid),
                 required("shortOid", &T::short_oid),     required("author", &T::author),
                 required("authorTime", &T::author_time), required("summary", &T::summary),
                 required("content", &T::content),        required("uncommitted", &T::uncommitted)};
};

}  // namespace vnt::json
