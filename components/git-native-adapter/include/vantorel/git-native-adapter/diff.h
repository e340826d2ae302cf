// Text diffs of one file: the records every diff view and partial staging share, the reader of
// Git's patch text, and the operations that produce the diff of a status entry, of one file of
// a commit, and of one file between two refs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

enum class DiffLineKind { Context, Add, Del, HunkHeader, Meta };

// "context", "add", "del", "hunk-header", "meta".
std::string_view diff_line_kind_text(DiffLineKind kind);

struct DiffLine {
  DiffLineKind kind = DiffLineKind::Context;
  // The line without its prefix character and its line end, as UTF-8 (ill-formed bytes
  // replaced).
  std::string content;
  std::optional<uint64_t> old_line_no;
  std::optional<uint64_t> new_line_no;
  // The deleted and the added copy of one moved block share the id.
  std::optional<uint32_t> moved_block_id;
  // The line's bytes exactly as Git printed them (no prefix, no line feed, a carriage return
  // before the line feed kept), held only where they differ from `content`. Patches built
  // from a diff use these so that they reproduce the file's bytes. Not part of the JSON form.
  std::optional<std::string> raw_bytes;

  std::string_view bytes() const { return raw_bytes ? std::string_view(*raw_bytes) : content; }

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct DiffHunk {
  std::string id;      // "h{n}" in `hunks`, "display-h{n}" in the two views
  std::string header;  // the whole "@@ ... @@" line, section heading included
  uint64_t old_start = 0;
  uint64_t old_lines = 0;
  uint64_t new_start = 0;
  uint64_t new_lines = 0;
  bool staged = false;
  std::vector<DiffLine> lines;

  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct FileDiff {
  std::string path;
  std::optional<std::string> old_path;  // only for a rename
  ChangeKind kind = ChangeKind::Modified;
  std::vector<DiffHunk> hunks;
  std::optional<std::vector<DiffHunk>> full_hunks;     // the change inside the whole file
  std::optional<std::vector<DiffHunk>> display_hunks;  // as the display options ask
  std::string state_token;
  bool is_binary = false;
  bool is_image = false;
  std::optional<bool> too_large;  // true only for an untracked file too large to read
  std::optional<std::string> language;

  friend bool operator==(const FileDiff&, const FileDiff&) = default;
};

// Reads Git's patch text (bytes as printed; each line is decoded on its own) into one record.
// `fallback_path` names the file when the patch names none; `staged` is copied into every
// hunk. Several files' patches land in one record, later header lines winning. Never fails.
FileDiff parse_unified_diff(std::string_view patch, std::string_view fallback_path, bool staged);

struct HunkRange {
  uint64_t start = 0;
  uint64_t count = 0;
  friend bool operator==(const HunkRange&, const HunkRange&) = default;
};

// One range of a hunk header without its sign: "12,7", "5" (count 1), "0,0". Unreadable
// numbers are 0.
HunkRange parse_hunk_range(std::string_view text);

// The path part of a "--- ", "+++ ", "rename from " or "rename to " line: a C-quoted path
// unescaped (bytes decoded as UTF-8), or the text up to the first tab.
std::string unquote_patch_path(std::string_view text);

// Language id for syntax highlighting, from the file name or its extension.
std::optional<std::string> language_for_path(std::string_view path);
bool is_image_path(std::string_view path);

// Marks blocks of at least three lines deleted in one place and added in another, across the
// file's `hunks`, with ids 1, 2, ... The search is bounded: on a huge rewrite it stops early
// and the remaining deleted runs stay unmarked.
void mark_moved_blocks(FileDiff& diff);

// A deep copy whose hunks are renumbered "display-h{n}".
std::vector<DiffHunk> display_copy_of_hunks(const std::vector<DiffHunk>& hunks);

}  // namespace vnt::git
