// How the lost-work code asks Git: every read with the repository's own programs pinned
// (the scan reads subcommands such as stash, bundle, fsck and worktree that are not
// read-only by name), and the small text helpers the passes share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::lost_work::detail {

// Git's answer whatever its exit status; a run that could not complete is the error.
Result<git::GitOutput> read_git(const git::GitContext& ctx, const std::vector<std::string>& args);
// The same, a non-zero exit being the error too.
Result<git::GitOutput> read_git_strict(const git::GitContext& ctx,
                                       const std::vector<std::string>& args);

// Standard output as lossy UTF-8.
std::string output_text(const git::GitOutput& output);

// Only 0-9, a-f and A-F, at least one of them.
bool is_hex(std::string_view text);

// Pieces between separators; an empty text is one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace vnt::lost_work::detail
