// Small readers shared by the status, worktree, submodule and stash code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnt::git::status_support {

// An unsigned decimal number with an optional leading "+"; nothing when it is empty, holds
// anything else or overflows.
std::optional<uint32_t> parse_u32(std::string_view text);

// Words separated by runs of ASCII white space (Git's machine fields are ASCII).
std::vector<std::string_view> split_words(std::string_view text);

// The bytes as UTF-8: a view of `bytes` when they are valid, else of `scratch` holding the
// decoded copy with U+FFFD replacements. Saves a copy for the common valid case.
std::string_view utf8_view(std::string_view bytes, std::string& scratch);

// Exists (links followed) and is not a folder, as Git's marker files must be; a path that
// cannot be examined counts as absent.
bool is_marker_file(const std::filesystem::path& path);

}  // namespace vnt::git::status_support
