// How the system finds the helper programs it starts besides Git (ssh, ps, a validation
// command): a fixed list of locations for known system tools, and a PATH search that trusts
// only absolute directories, so a relative PATH entry or a planted file cannot stand in.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "vantorel/git-domain/error.h"

namespace vnt {

// The first fixed location of a known tool ("ssh", "ps", "open", "diskutil", "security";
// exact names) that is an absolute path here and an existing file. PATH is never consulted.
std::optional<std::filesystem::path> resolve_trusted_tool(std::string_view name);

// The tool in the first absolute PATH directory that holds it as a file. Fails with
// VNT-OPERATION-0002 when PATH is unset, the name holds a "/", or no absolute directory
// holds it (naming the relative directories that did).
Result<std::filesystem::path> find_tool_on_path(std::string_view name);

}  // namespace vnt
