// Git runs shared by the history operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git::detail {

// The commit HEAD names, or nothing where Git says there is none (an unborn branch: exit 1 of
// `rev-parse --verify --quiet HEAD`); any other exit, and a run that could not be completed,
// is an error.
Result<std::optional<std::string>> head_commit(const GitContext& ctx);

// "--format=" with COMMIT_RECORD_FORMAT.
std::string commit_format_argument();

// How a listing reads: the records to reserve room for, the file it follows (the arguments
// then hold --follow --name-status -z), and whether a failed run is first asked whether HEAD
// is unborn, which gives an empty list instead.
struct ListingRead {
  std::size_t expected = 0;
  std::optional<std::string> followed_path;
  bool unborn_head_is_empty = false;
  // With an unborn HEAD, the listing these arguments give (the same listing without HEAD)
  // in place of an empty one: the other branches still have their history.
  std::optional<std::vector<std::string>> unborn_head_args;
};

// Runs a listing in COMMIT_RECORD_FORMAT with Git's output buffered, reading each record as
// it arrives; a record over the output cap is VNT-GIT-RUNTIME-0005 and a non-zero exit an
// error (but see ListingRead).
Result<std::vector<CommitSummary>> run_commit_listing(const GitContext& ctx,
                                                      const std::vector<std::string>& args,
                                                      RunOptions options = {},
                                                      ListingRead read = {});

// A listed path as a changed file: unknown counts are 0, and `is_binary` is set only when the
// listing carried counts and this entry had none.
ChangedFile to_changed_file(DiffstatEntry entry, bool counted);

}  // namespace vnt::git::detail
