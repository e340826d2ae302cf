// The stash list: every stash with its branch and message, base commit, whether it saved
// untracked files, and how many files it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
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

// The stash commits as `stash list --format=%H` names them, newest first.
struct StashIdListing {
  std::vector<std::string> ids;
  // Set when Git ended the listing with a non-zero exit (a broken entry stops it): its error.
  // `ids` then holds the entries Git named before it stopped; a caller that needs the whole
  // list returns this error.
  std::optional<VntError> cut_short;
};

// The lines of `stash list --format=%H` output, each trimmed; empty lines are skipped.
std::vector<std::string> parse_stash_ids(std::string_view output);

namespace ops {

// The stash commit ids. A run that could not complete is an error; a non-zero exit is kept in
// `cut_short` with what Git named before it.
Result<StashIdListing> list_stash_ids(const GitContext& ctx);

// The stashes, newest first. A failure of the stash listing is an error; a failure of the
// file counting only leaves every count at 0. Counting the untracked files of a stash runs
// one more Git command, whose failure is an error.
Result<std::vector<StashEntry>> list_stashes(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
