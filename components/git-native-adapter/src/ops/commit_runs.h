// Git runs shared by the history operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git::detail {

// The commit HEAD names, or nothing when there is none (an unborn branch); only a run that
// could not be completed is an error.
Result<std::optional<std::string>> head_commit(const GitContext& ctx);

// "--format=" with COMMIT_RECORD_FORMAT.
std::string commit_format_argument();

// Runs a listing in COMMIT_RECORD_FORMAT; a non-zero exit is an error.
Result<std::vector<CommitSummary>> run_commit_listing(const GitContext& ctx,
                                                      const std::vector<std::string>& args,
                                                      const RunOptions& options = {});

// A listed path as a changed file: unknown counts are 0, and `is_binary` is set only when the
// listing carried counts and this entry had none.
ChangedFile to_changed_file(DiffstatEntry entry, bool counted);

}  // namespace vnt::git::detail
