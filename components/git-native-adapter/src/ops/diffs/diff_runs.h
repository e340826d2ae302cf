// What the diff operations share: how they run Git on a path, and when a display view is due.
#pragma once

#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"

namespace vnt::git::detail {

// 30 s, the path arguments taken literally (no pathspec magic or globs), at most `cap` bytes
// of output; a non-zero exit is an error unless allowed.
Result<GitOutput> run_path_git(const GitContext& ctx, const std::vector<std::string>& args,
                               std::size_t cap = kOutputCap, bool allow_nonzero_exit = false);

// A context count other than 3, or white space not shown as is.
bool display_view_wanted(const DiffDisplayOptions& options);

}  // namespace vnt::git::detail
