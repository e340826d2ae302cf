// The user-facing quoting of names in preview texts.
#pragma once

#include <string>
#include <string_view>

namespace vnt::orchestrator::plan {

// The text between double-quote characters, as previews name branches, remotes and tags.
inline std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace vnt::orchestrator::plan
