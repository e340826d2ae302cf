// The stash list: every stash with its branch and message, base commit, whether it saved
// untracked files, and how many files it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

// Reads `git stash list` output in the format "%gd%x1f%H%x1f%P%x1f%gs%x1f%cI". Lines with
// fewer than five fields are skipped; `changedFiles` is left 0. Never fails.
std::vector<StashEntry> parse_stash_entries(std::string_view output);

struct StashFileCount {
  std::optional<std::string> third_parent;
  uint32_t files = 0;

  friend bool operator==(const StashFileCount&, const StashFileCount&) = default;
};

// Reads the per-commit file lists (a NUL, "<id> <parents>", then one file name per line),
// keyed by stash commit id. Ids of 40 or 64 hex digits are recognised. Never fails.
std::unordered_map<std::string, StashFileCount> parse_stash_file_counts(std::string_view output);

namespace ops {

// The stashes, newest first. A failure of the stash listing is an error; a failure of the
// file counting only leaves every count at 0. Counting the untracked files of a stash runs
// one more Git command, whose failure is an error.
Result<std::vector<StashEntry>> list_stashes(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
