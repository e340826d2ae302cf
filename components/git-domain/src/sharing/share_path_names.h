// Counting and nesting of the names of a share path, shared by the path checks and the
// rule-set normalization.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vnt::share_rules::detail {

// The count of "/" plus one.
inline std::size_t name_count(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

// `path` begins with `folder` followed by "/".
inline bool is_below(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

}  // namespace vnt::share_rules::detail
