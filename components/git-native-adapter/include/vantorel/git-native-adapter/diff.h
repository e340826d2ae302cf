// Text diffs of one file: the records every diff view and partial staging share, the reader of
// Git's patch text, and the operations that produce the diff of a status entry, of one file of
// a commit, and of one file between two refs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

enum class DiffLineKind : uint8_t { Context, Add, Del, HunkHeader, Meta };

// "context", "add", "del", "hunk-header", "meta".
std::string_view diff_line_kind_text(DiffLineKind kind);

// One body line as its hunk holds it. The texts are views into the hunk's text, valid while
// the hunk (or a copy of it) lives and gets no more lines.
struct DiffLine {
  DiffLineKind kind = DiffLineKind::Context;
  // The line without its prefix character and its line end, as UTF-8 (ill-formed bytes
  // replaced).
  std::string_view content;
  std::optional<uint64_t> old_line_no;
  std::optional<uint64_t> new_line_no;
  // The deleted and the added copy of one moved block share the id.
  std::optional<uint32_t> moved_block_id;
  // The line's bytes exactly as Git printed them (no prefix, no line feed) are `content`,
  // unless it had to replace ill-formed UTF-8 (then `raw_bytes` holds them), followed by a
  // carriage return when one stood before the line feed. Patches built from a diff use these
  // so that they reproduce the file's bytes. Not part of the JSON form.
  bool cr_before_lf = false;
  std::optional<std::string_view> raw_bytes;

  void append_bytes(std::string& out) const {
    out += raw_bytes ? *raw_bytes : content;
    if (cr_before_lf) out += '\r';
  }
  std::string bytes() const {
    std::string out;
    append_bytes(out);
    return out;
  }

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

// The body lines of one hunk, kept compact: the lines' bytes lie in one text (a parsed
// patch's own text, shared by its hunks and by copies, never changed where a line points),
// and each line is one offset into it; the byte before a line's bytes is the prefix Git
// printed, which gives its kind. Context and deleted lines take the next old line number,
// context and added lines the next new one. Elements are read as `DiffLine` values; a walk
// from `begin()` costs the same per line however long the list.
class DiffLines {
 public:
  // The text, line offsets and numbering marks of the lists of one patch.
  struct Store;
  // Old-side and new-side lines before a line of the list: its line numbers less the
  // starts, where it has them.
  struct Position {
    uint32_t old_index = 0;
    uint32_t new_index = 0;
  };

  using value_type = DiffLine;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;  // elements are values, not references
    using value_type = DiffLine;
    using difference_type = std::ptrdiff_t;
    using reference = DiffLine;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const DiffLines* lines, std::size_t k, Position at)
        : lines_(lines), k_(k), at_(at) {}
    DiffLine operator*() const { return lines_->line_at(k_, at_); }
    const_iterator& operator++() {
      lines_->step(k_, at_);
      ++k_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.k_ == b.k_;
    }

   private:
    const DiffLines* lines_ = nullptr;
    std::size_t k_ = 0;
    Position at_;
  };
  using iterator = const_iterator;

  DiffLines() = default;
  // An empty list whose lines are numbered from `old_start` and `new_start`.
  DiffLines(uint64_t old_start, uint64_t new_start);

  // Adds a line from its bytes (no prefix, no line end): its content is those bytes, or
  // their repaired copy when they are not UTF-8. A list that shares its text with another
  // (a copy, or the other hunks of its patch) takes a text of its own first.
  void append(DiffLineKind kind, std::string_view bytes, bool cr_before_lf);
  void reserve(std::size_t n);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  DiffLine operator[](std::size_t k) const { return line_at(k, position_of(k)); }
  DiffLine at(std::size_t k) const;
  DiffLine front() const { return (*this)[0]; }
  DiffLine back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0, {}}; }
  const_iterator end() const { return {this, size_, {}}; }

  // `id` is 1 or more.
  void set_moved_block_id(std::size_t k, uint32_t id);

  friend bool operator==(const DiffLines& a, const DiffLines& b);

 private:
  friend struct DiffLinesAccess;  // the patch reader, which points lines into the patch
  DiffLine line_at(std::size_t k, Position at) const;
  Position position_of(std::size_t k) const;
  // Moves `at` from line `k` to the line after it.
  void step(std::size_t k, Position& at) const;
  DiffLineKind kind_of(std::size_t k) const;
  // Records a line whose bytes (prefix before them) lie in the store's text at `offset`
  // from `base_`; `at` is its position, moved on to the next line's.
  void add_offset(DiffLineKind kind, uint64_t offset, Position& at);
  void take_own_store();

  // Per-line ids, 0 for none; nothing is allocated until a block is marked. Copied deeply,
  // like the rest of the list's value.
  class MovedIds {
   public:
    MovedIds() = default;
    MovedIds(const MovedIds& other)
        : ids_(other.ids_ ? std::make_unique<std::vector<uint32_t>>(*other.ids_) : nullptr) {}
    MovedIds(MovedIds&&) noexcept = default;
    MovedIds& operator=(const MovedIds& other) {
      if (this != &other) *this = MovedIds(other);
      return *this;
    }
    MovedIds& operator=(MovedIds&&) noexcept = default;

    uint32_t at(std::size_t k) const { return ids_ ? (*ids_)[k] : 0; }
    void set(std::size_t k, uint32_t id, std::size_t lines) {
      if (!ids_) ids_ = std::make_unique<std::vector<uint32_t>>(lines, 0);
      (*ids_)[k] = id;
    }
    void add_line() {
      if (ids_) ids_->push_back(0);
    }

   private:
    std::unique_ptr<std::vector<uint32_t>> ids_;
  };

  std::shared_ptr<Store> store_;
  uint32_t first_ = 0;  // this list's first line in the store
  uint32_t size_ = 0;
  uint64_t base_ = 0;  // where this list's offsets count from in the store's text
  uint64_t old_start_ = 0;
  uint64_t new_start_ = 0;
  MovedIds moved_;
};

struct DiffHunk {
  std::string id;      // "h{n}" in `hunks`, "display-h{n}" in the two views
  std::string header;  // the whole "@@ ... @@" line, section heading included
  uint64_t old_start = 0;
  uint64_t old_lines = 0;
  uint64_t new_start = 0;
  uint64_t new_lines = 0;
  bool staged = false;
  DiffLines lines;

  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct FileDiff {
  std::string path;                     // Git's bytes, written as lossy display text
  std::optional<std::string> old_path;  // only for a rename
  // Typechange when the path changed between a file, a symbolic link and a submodule.
  ChangeKind kind = ChangeKind::Modified;
  // Git's similarity index of a rename, in percent.
  std::optional<uint32_t> similarity;
  std::vector<DiffHunk> hunks;
  std::optional<std::vector<DiffHunk>> full_hunks;     // the change inside the whole file
  std::optional<std::vector<DiffHunk>> display_hunks;  // as the display options ask
  std::string state_token;
  bool is_binary = false;
  bool is_image = false;
  std::optional<bool> too_large;  // true only for an untracked file too large to read
  std::optional<std::string> language;
  // The byte forms (path_bytes.h) where the display text does not name the bytes.
  std::optional<std::string> raw_path;
  std::optional<std::string> raw_old_path;
  // The modes as Git printed them ("100644", "100755", "120000", "160000"), each side that
  // Git names; a change of mode alone has both and no hunks.
  std::optional<std::string> old_mode;
  std::optional<std::string> new_mode;
  // For a type change, each side's type: "file", "executable", "symlink" or "submodule".
  std::optional<std::string> old_type;
  std::optional<std::string> new_type;

  friend bool operator==(const FileDiff&, const FileDiff&) = default;
};

// Reads Git's patch text (bytes as printed; each line is decoded on its own) into one record.
// `fallback_path` names the file when the patch names none; `staged` is copied into every
// hunk. Several files' patches land in one record, later header lines winning. Never fails.
FileDiff parse_unified_diff(std::string_view patch, std::string_view fallback_path, bool staged);
// The same, keeping `patch` itself as the lines' bytes instead of a copy of them.
FileDiff parse_unified_diff_owned(std::string&& patch, std::string_view fallback_path,
                                  bool staged);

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

// The arguments of a view run: the base up to its subcommand (Git's own options before it
// stay there), `extra_option`, the white-space option (none for "show"), then the rest of the
// base. `base_args` must hold a subcommand.
std::vector<std::string> diff_args_with_display(const std::vector<std::string>& base_args,
                                                DiffWhitespaceMode whitespace,
                                                std::string_view extra_option);

// The first line of the standard output, trimmed; absent when the output is empty.
std::optional<std::string> first_output_line(const GitOutput& output);

namespace ops {

// Adds the whole-file view (`full_hunks`) and, when the options differ from the defaults,
// the display view (`display_hunks`) by running `base_args` again with more context. A view
// whose output passes 2 MiB is left out; any other Git failure is returned. Runs nothing for
// a diff without hunks or of a binary, image or too large file.
Result<void> run_diff(const GitContext& ctx, FileDiff& diff,
                      const std::vector<std::string>& base_args, std::string_view rel_path,
                      bool staged, const DiffDisplayOptions& options);

// The staged (HEAD to index) or unstaged (index to working tree) diff of one path, with the
// state token it was read from; an untracked file's diff is built from the file. Retried
// while the state moves under it, at most three times.
Result<FileDiff> file_diff(const GitContext& ctx, std::string_view path, bool staged,
                           const std::optional<DiffDisplayOptions>& options);
Result<FileDiff> file_diff_default(const GitContext& ctx, std::string_view path, bool staged);

// The diff of an untracked file, read from disk: added lines in one hunk, or `too_large`
// above 256 KiB, or binary with a zero byte in its first 8 KiB. `rel_path` is normalised and
// `options` validated.
Result<FileDiff> untracked_file_diff(const GitContext& ctx, std::string_view rel_path,
                                     const DiffDisplayOptions& options);

// One file of a commit against its first parent (a stash's untracked files from its third
// parent); token "commit-v1:{id}:{path}".
Result<FileDiff> commit_file_diff(const GitContext& ctx, std::string_view commit,
                                  std::string_view path,
                                  const std::optional<DiffDisplayOptions>& options);

// One file between the merge base of two refs and the head ref ("base...head"); token
// "compare-v1:{base id}:{head id}:{path}".
Result<FileDiff> compare_file_diff(const GitContext& ctx, std::string_view base_ref,
                                   std::string_view head_ref, std::string_view path,
                                   const std::optional<DiffDisplayOptions>& options);

}  // namespace ops

}  // namespace vnt::git
