// The log target of the core's own events, shared by its files; a feature with a target of
// its own names it apart.
#pragma once

#include <string_view>

namespace vnt::core {

inline constexpr std::string_view kLogTarget = "app_core";

}  // namespace vnt::core
