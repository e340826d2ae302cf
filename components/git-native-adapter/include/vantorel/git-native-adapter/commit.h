// One commit in detail (its changed files with line counts), the history of one file, the
// parsers of Git's NUL-separated changed-file listings, and the checks of revision arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {

// How a commit's own changes are diffed, in its detail and in its file diff alike: renames
// found, copies not, whatever "diff.renames" says.
inline constexpr std::string_view kCommitRenameRule = "--find-renames";

// Line counts above this many changed files are not taken.
inline constexpr std::size_t kDiffstatMaxFiles = 1000;
inline constexpr uint32_t kFileHistoryMaxCount = 1000;
inline constexpr std::size_t kComparisonRefMaxBytes = 1024;

// One changed path as Git listed it. Counts are absent for a binary file in a numstat listing
// and always in a name-status listing.
struct DiffstatEntry {
  std::optional<uint64_t> additions;
  std::optional<uint64_t> deletions;
  std::string path;  // after the change: the new path of a rename or copy
  std::optional<std::string> old_path;
  // The kind of change a name-status listing gives ("added", "modified", "deleted",
  // "renamed", "copied", "type-change"); absent from numstat and for letters of no kind.
  std::optional<std::string> change_kind;

  friend bool operator==(const DiffstatEntry&, const DiffstatEntry&) = default;
};

struct ChangedFile {
  std::string path;  // Git's bytes, written as lossy display text
  std::optional<std::string> old_path;
  uint64_t additions = 0;  // 0 when unknown
  uint64_t deletions = 0;
  std::optional<bool> is_binary;
  std::optional<std::string> language;  // set by other components
  // The kind Git reported (see DiffstatEntry); absent where the listing gave none.
  std::optional<std::string> change_kind;
  // The byte forms (path_bytes.h) of path and old_path where the display text does not name
  // the bytes.
  std::optional<std::string> raw_path;
  std::optional<std::string> raw_old_path;

  friend bool operator==(const ChangedFile&, const ChangedFile&) = default;
};

// A commit with its changed files. `children`, `notes` and `provider_url` are filled by
// other components.
struct CommitDetail : CommitSummary {
  std::vector<ChangedFile> changed_files;
  bool diffstat_omitted = false;  // the line counts were skipped for a large commit
  std::vector<std::string> children;
  std::optional<std::string> notes;
  std::optional<std::string> provider_url;

  friend bool operator==(const CommitDetail&, const CommitDetail&) = default;
};

// A commit and the files it changed against its first parent, as one run of Git reads them.
struct CommitWithChanges {
  CommitSummary commit;
  // Against the first parent (a merge: what it brought into its branch; a root commit: its
  // files as Git's log shows them), renames found as in a commit's detail, in Git's order.
  // Numstat entries (a binary file without counts) or name-status entries, as asked.
  std::vector<DiffstatEntry> changes;
  // A stash's untracked files (its third parent), by name only; empty for any other commit.
  std::vector<DiffstatEntry> untracked;

  friend bool operator==(const CommitWithChanges&, const CommitWithChanges&) = default;
};

// Succeeds for "HEAD" and for 4 to 64 hexadecimal digits; anything else (ranges, names,
// options) is VNT-OPERATION-0002.
Result<void> validate_commit_argument(std::string_view commit);

// The full id of the commit a ref text names (a tag is peeled). VNT-OPERATION-0002 for an
// empty text, one longer than 1024 bytes or holding control characters (before Git runs),
// and for a text Git cannot resolve to a commit.
Result<std::string> resolve_comparison_ref(const GitContext& ctx, std::string_view ref);

// True when the commit's subject begins "untracked files on": the third parent of a stash
// that saved untracked files.
Result<bool> is_untracked_files_commit(const GitContext& ctx, std::string_view commit);

// Raw bytes of listings made with "-z". Never fail; incomplete entries are dropped.
std::vector<DiffstatEntry> parse_name_status_z(std::string_view bytes);
std::vector<DiffstatEntry> parse_numstat_z(std::string_view bytes);

namespace ops {

// The commit against its first parent; a stash's untracked files (its third parent) are
// appended. Counts are skipped (diffstat_omitted) above 1000 files. Every runner error is
// returned; an argument validate_commit_argument refuses runs nothing.
Result<CommitDetail> show_commit(const GitContext& ctx, std::string_view commit);

// The commit's record and its first-parent listing, with line counts when `with_counts`, from
// one `log -1` run; a stash with untracked files takes two more for its third parent. The
// commit is checked as show_commit checks it, and a run that fails, is cut or ends by a
// signal is the error it is, never a commit without changes; an unborn HEAD is
// VNT-OPERATION-0001 "No commit found", as in show_commit.
Result<CommitWithChanges> commit_with_changes(const GitContext& ctx, std::string_view commit,
                                              bool with_counts);

// The files of one commit (all added for a root commit), with counts when `with_counts`.
Result<std::vector<DiffstatEntry>> commit_tree_changes(const GitContext& ctx,
                                                       std::string_view commit, bool with_counts);

// The commits that touched one file, following renames; `limit` is clamped to 1..1000. The
// path is normalised first and its refusal returned; no commits gives an empty list.
Result<std::vector<CommitSummary>> file_history(const GitContext& ctx, std::string_view path,
                                                uint32_t limit);

}  // namespace ops
}  // namespace vnt::git
