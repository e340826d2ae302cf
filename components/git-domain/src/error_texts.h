// Small text pieces shared by the area error constructors.
#pragma once

#include <string>
#include <string_view>

namespace vnt::detail {

// The value between double quotation marks, as the messages show names and paths.
inline std::string quoted(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  out += value;
  out += '"';
  return out;
}

}  // namespace vnt::detail
