// The PATH search with the PATH value passed in, so it can be exercised without touching
// the process environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "vantorel/git-domain/error.h"

namespace vnt::detail {

Result<std::filesystem::path> find_tool_in_path_value(std::string_view name,
                                                      std::optional<std::string_view> path_value);

}  // namespace vnt::detail
