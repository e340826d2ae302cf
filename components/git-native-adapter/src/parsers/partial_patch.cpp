// The patch text of a partial change.
#include <map>
#include <set>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/partial.h"

namespace vnt::git {
namespace {

constexpr std::size_t kMaxHunkIdBytes = 128;
// Counts the indexes as sent, so repeats of one line use up the limit too.
constexpr std::size_t kMaxLineIndexes = 50'000;
constexpr std::string_view kLabel = "partial diff";

using SelectionMap = std::map<std::string, std::set<uint32_t>>;

// A selected hunk with a Meta line is refused, because append_line ends every rendered line with a
// newline and the patch could not say that the file's last line has none.
bool has_meta_line(const DiffHunk& hunk) {
  for (const DiffLine& line : hunk.lines)
    if (line.kind == DiffLineKind::Meta) return true;
  return false;
}

// The result points into `diff.hunks`, so it holds only while `diff` is alive and unchanged; null
// means that no hunk has this id.
const DiffHunk* find_hunk(const FileDiff& diff, std::string_view id) {
  for (const DiffHunk& hunk : diff.hunks)
    if (hunk.id == id) return &hunk;
  return nullptr;
}

bool is_change(const DiffLine& line) {
  return line.kind == DiffLineKind::Add || line.kind == DiffLineKind::Del;
}

// Indexes are zero-based and count every line of the hunk, context included. For a context, a
// deleted and an added line, an empty selection means the whole hunk and gives {1, 2}; indexes 2,
// 2 collapse to {2}; index 0 is refused as context and index 3 as out of range.
Result<std::set<uint32_t>> selected_lines(const DiffHunk& hunk,
                                          const PartialDiffSelection& selection) {
  std::set<uint32_t> set;
  if (selection.line_indexes.empty()) {
    for (std::size_t k = 0; k < hunk.lines.size(); ++k)
      if (is_change(hunk.lines[k])) set.insert(static_cast<uint32_t>(k));
    return set;
  }
  for (uint32_t index : selection.line_indexes) {
    if (index >= hunk.lines.size())
      return invalid_request_error("a selected line is no longer present in this hunk");
    if (!is_change(hunk.lines[index]))
      return invalid_request_error("only added or deleted diff lines can be selected");
    set.insert(index);
  }
  return set;
}

// Checks the whole request against the current diff before any patch text is written. The map is
// sorted by hunk id, not by place in the file, and `line_count` grows by the distinct lines chosen
// in each hunk.
Result<SelectionMap> read_selections(const FileDiff& diff,
                                     const PartialDiffMutationRequest& request,
                                     uint64_t& line_count) {
  SelectionMap map;
  for (const PartialDiffSelection& selection : request.selections) {
    if (selection.hunk_id.empty() || selection.hunk_id.size() > kMaxHunkIdBytes)
      return invalid_request_error("a partial diff hunk id is invalid");
    if (map.count(selection.hunk_id))
      return invalid_request_error("each partial diff hunk may be selected only once");
    if (selection.line_indexes.size() > kMaxLineIndexes)
      return invalid_request_error("too many lines were selected from one diff hunk");
    const DiffHunk* hunk = find_hunk(diff, selection.hunk_id);
    if (!hunk) return invalid_request_error("the selected hunk is no longer present");
    if (has_meta_line(*hunk))
      return invalid_request_error(
          "partial changes are unavailable for a hunk without a final newline; use the "
          "whole-file action");
    VNT_TRY(std::set<uint32_t> set, selected_lines(*hunk, selection));
    // Only a whole-hunk selection can end up empty here, when the hunk has no added or deleted
    // line; explicit indexes either fail or put something in the set.
    if (set.empty())
      return invalid_request_error("the selected hunk does not contain a change that Git can "
                                   "apply");
    line_count += set.size();
    map.emplace(selection.hunk_id, std::move(set));
  }
  return map;
}

// One rendered hunk: its body and the counts of both sides.
struct RenderedHunk {
  std::string body;
  uint64_t old_count = 0;
  uint64_t new_count = 0;
  int64_t added = 0;    // selected added lines
  int64_t deleted = 0;  // selected deleted lines
};

void append_line(std::string& out, char prefix, const DiffLine& line) {
  out += prefix;
  line.append_bytes(out);
  out += '\n';
}

// Forward (stage): unselected additions vanish, unselected deletions stay as context.
// Reverse (unstage, discard): the new side is the target as it is, so unselected additions
// stay as context and unselected deletions are not there to mention.
Result<RenderedHunk> render_hunk(const DiffHunk& hunk, const std::set<uint32_t>& set,
                                 bool reverse) {
  // Take context "a", deleted "b" and added "c", with only "c" selected. Forward gives " a", " b",
  // "+c" with counts 2 and 3; reverse leaves "b" out and gives " a", "+c" with counts 1 and 2. The
  // counts must match the body line for line, since they go into the hunk header that Git checks.
  RenderedHunk r;
  for (std::size_t k = 0; k < hunk.lines.size(); ++k) {
    const DiffLine& line = hunk.lines[k];
    const bool selected = set.count(static_cast<uint32_t>(k)) != 0;
    switch (line.kind) {
      case DiffLineKind::Context:
        append_line(r.body, ' ', line);
        ++r.old_count;
        ++r.new_count;
        break;
      case DiffLineKind::Add:
        if (selected) {
          append_line(r.body, '+', line);
          ++r.new_count;
          ++r.added;
        } else if (reverse) {
          append_line(r.body, ' ', line);
          ++r.old_count;
          ++r.new_count;
        }
        break;
      case DiffLineKind::Del:
        if (selected) {
          append_line(r.body, '-', line);
          ++r.old_count;
          ++r.deleted;
        } else if (!reverse) {
          append_line(r.body, ' ', line);
          ++r.old_count;
          ++r.new_count;
        }
        break;
      case DiffLineKind::HunkHeader:
        // The header is rebuilt from the counts, so one among the body lines means the diff was
        // not split into hunks as expected.
        return git_operation_error(kLabel, "Git returned an invalid nested hunk header.");
      case DiffLineKind::Meta:
        break;  // refused while reading the selections
    }
  }
  return r;
}

// The start of the side that is placed relative to the fixed side: `fixed_start` is the
// fixed side's start, `shift` the net change of the selected hunks before this one, `count`
// the placed side's length. An empty range names the line before it, as Git writes one.
Result<uint64_t> placed_start(uint64_t fixed_start, int64_t shift, uint64_t count) {
  int64_t start;
  if (count == 0)
    start = static_cast<int64_t>(fixed_start) + shift - 1;
  else if (fixed_start == 0)
    start = shift + 1;
  else
    start = static_cast<int64_t>(fixed_start) + shift;
  // A negative start would become a huge number in the unsigned cast below.
  if (start < 0)
    return git_operation_error(kLabel, "Git produced an invalid line range for the selected "
                                       "change.");
  return static_cast<uint64_t>(start);
}

}  // namespace

// `--cached` works on the index, and its absence on the working tree; `--reverse` undoes the patch
// instead of applying it. A checked unstage thus gives apply, --check, --cached, --reverse,
// --unidiff-zero. The last flag is there for every mode because a hunk may carry no context lines,
// which `git apply` refuses by default.
std::vector<std::string> partial_apply_args(PartialChangeMode mode, bool check) {
  std::vector<std::string> args = {"apply"};
  if (check) args.emplace_back("--check");
  switch (mode) {
    case PartialChangeMode::Stage: args.emplace_back("--cached"); break;
    case PartialChangeMode::Unstage:
      args.emplace_back("--cached");
      args.emplace_back("--reverse");
      break;
    case PartialChangeMode::Discard: args.emplace_back("--reverse"); break;
  }
  args.emplace_back("--unidiff-zero");
  return args;
}

// Writes a path in Git's C-style quoting when a byte calls for it. The prefix goes inside the
// quotes, so "a/" and "my file" become "a/my\040file" with the quotes around the whole; a plain
// path is returned as it is.
std::string quote_patch_path(std::string_view prefix, std::string_view path) {
  std::string s = std::string(prefix) + std::string(path);
  bool plain = true;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    // A space counts as not plain, since it also separates the two paths on the "diff --git" line.
    if (b < '!' || b > '~' || b == '"' || b == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) return s;
  static constexpr char kOctal[] = "01234567";
  std::string out = "\"";
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    switch (b) {
      // Each `continue` moves on to the next byte of the path, past the octal step below.
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (b < '!' || b > '~') {
      // Three octal digits are written even for small values, so a digit that follows in the path
      // cannot be read as part of the escape. Byte 0xC3 becomes \303.
      out += '\\';
      out += kOctal[(b >> 6) & 7];
      out += kOctal[(b >> 3) & 7];
      out += kOctal[b & 7];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// A count of 1 is left out, as unified diffs allow: start 7 gives "7" for one line, "7,3" for
// three and "7,0" for none.
std::string format_hunk_range(uint64_t start, uint64_t count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(start) + "," + std::to_string(count);
}

// Validates the selections first, then writes one file header and a hunk for each selected one.
// The same `mode` must be given to partial_apply_args, because it decides here which unselected
// lines become context and there whether Git applies in reverse.
Result<PartialPatch> build_partial_patch(const FileDiff& diff,
                                         const PartialDiffMutationRequest& request,
                                         PartialChangeMode mode) {
  PartialPatch result;
  VNT_TRY(SelectionMap map, read_selections(diff, request, result.line_count));

  const std::string a = quote_patch_path("a/", diff.path);
  const std::string b = quote_patch_path("b/", diff.path);
  result.patch = "diff --git " + a + " " + b + "\n--- " + a + "\n+++ " + b + "\n";

  const bool reverse = mode != PartialChangeMode::Stage;
  int64_t shift = 0;
  // Walks the diff and not the map, because each start depends on the selected hunks before it in
  // the file. Hunks that are not selected leave `shift` alone, as their changes are not part of
  // the patch.
  for (const DiffHunk& hunk : diff.hunks) {
    auto selected = map.find(hunk.id);
    if (selected == map.end()) continue;
    VNT_TRY(RenderedHunk r, render_hunk(hunk, selected->second, reverse));
    std::string old_range;
    std::string new_range;
    if (reverse) {
      // The target holds the new side at Git's own position; the old side moves with the
      // selected hunks before it.
      VNT_TRY(uint64_t old_start, placed_start(hunk.new_start, shift, r.old_count));
      old_range = format_hunk_range(old_start, r.old_count);
      new_range = format_hunk_range(hunk.new_start, r.new_count);
      // Undoing two added lines moves later old-side lines up by two, so a hunk with new start 22
      // gets old start 20.
      shift += r.deleted - r.added;
    } else {
      VNT_TRY(uint64_t new_start, placed_start(hunk.old_start, shift, r.new_count));
      old_range = format_hunk_range(hunk.old_start, r.old_count);
      new_range = format_hunk_range(new_start, r.new_count);
      // The opposite sign to the reverse case: after a hunk that adds two lines, one with old
      // start 20 gets new start 22.
      shift += r.added - r.deleted;
    }
    result.patch += "@@ -" + old_range + " +" + new_range + " @@\n" + r.body;
    ++result.hunk_count;
  }

  // A request with no selections ends here, with a line count of 0. The hunk count must also equal
  // the number of selections, so none of them is dropped silently.
  if (result.hunk_count != map.size() || result.line_count == 0)
    return invalid_request_error("the selected hunk no longer contains an applicable change");
  result.path = diff.path;
  result.raw_path = byte_form_where_needed(diff.path);
  return result;
}

}  // namespace vnt::git
