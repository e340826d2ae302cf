// The staged or unstaged diff of one status entry, and the diff of an untracked file.
#include "ops/diffs/diff_runs.h"
#include "parsers/diff_sections.h"
#include "vantorel/git-domain/path_bytes.h"
#include "vantorel/git-native-adapter/objects.h"
#include "ops/status/state_token_fs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {
namespace {

constexpr std::string_view kLabel = "diff";
// Bound on the rounds in file_diff. Each round costs two token reads and at least one Git run, so
// a file that keeps changing ends in an error instead of an endless loop.
constexpr int kAttempts = 3;
// Passed to the bounded read of an untracked file. A file reported as too large comes back with no
// hunks.
constexpr std::size_t kUntrackedLimit = 262'144;
// Only this many leading bytes are searched for a NUL, so a file whose first NUL comes later is
// still shown as text.
constexpr std::size_t kBinaryProbe = 8'192;

// A worktree diff would refresh and rewrite the index for files touched but unchanged
// (index_copy.h); a patch leaves them out without that.
std::vector<std::string> diff_args(std::string_view rel_path, bool staged) {
  // The -c pair must stand before the subcommand. diff_args_with_display later looks for that
  // subcommand and puts its own options right after it.
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "diff"};
  if (staged) args.emplace_back("--cached");
  // Fixed prefixes and no external diff program keep the output in one form whatever the user's
  // Git configuration says. The closing "--" makes a path such as "-p" a path and not an option.
  for (const char* a : {"--no-ext-diff", "--src-prefix=a/", "--dst-prefix=b/", "--"})
    args.emplace_back(a);
  args.emplace_back(rel_path);
  return args;
}

VntError cannot_read(std::string_view rel_path, int error) {
  return git_operation_error(kLabel, "Cannot read \"" + std::string(rel_path) +
                                         "\": " + detail::os_error_text(error) + ".");
}

// One pass: the diff as Git gives it now, without the token.
Result<FileDiff> diff_once(const GitContext& ctx, const std::string& rel_path, bool staged,
                           const DiffDisplayOptions& options) {
  const std::vector<std::string> args = diff_args(rel_path, staged);
  VNT_TRY(GitOutput out, detail::run_path_git(ctx, args));
  // Empty output from an unstaged diff means either a tracked file without changes or an untracked
  // file, which git diff does not mention. The extra lookup is made only in this case. An
  // unchanged tracked file goes on and ends up with no hunks.
  if (!staged && text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)).empty()) {
    VNT_TRY(const bool tracked, ops::is_tracked_path(ctx, rel_path));
    if (!tracked) return untracked_file_diff(ctx, rel_path, options);
  }
  FileDiff diff = parse_unified_diff_owned(
      detail::sections_of_path(std::move(out.stdout_bytes), rel_path), rel_path, staged);
  mark_moved_blocks(diff);
  // The same arguments are run again for the wider views, while the hunks parsed above stay as
  // they are.
  VNT_TRY_VOID(run_diff(ctx, diff, args, rel_path, staged, options));
  return diff;
}

}  // namespace

// Pairs a diff with the token of the state it was read from. The token is taken before and after
// the pass, and the diff is returned only when both agree. prepare_partial_change relies on that
// pairing when it compares tokens.
Result<FileDiff> file_diff(const GitContext& ctx, std::string_view path, bool staged,
                           const std::optional<DiffDisplayOptions>& options) {
  VNT_TRY(std::string rel, normalize_repo_relative_path(path));
  VNT_TRY(DiffDisplayOptions checked, DiffDisplayOptions::validate(options.value_or(
                                          DiffDisplayOptions{})));
  // If the token is A before a pass and B after it, that diff is dropped and the next round starts
  // with a new "before". Only a mismatch is retried: a failing token read or Git run returns its
  // error at once.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    VNT_TRY(std::string before, worktree_state_token(ctx, rel, staged));
    VNT_TRY(FileDiff diff, diff_once(ctx, rel, staged, checked));
    VNT_TRY(std::string after, worktree_state_token(ctx, rel, staged));
    if (after == before) {
      diff.state_token = std::move(after);
      return diff;
    }
  }
  return git_operation_error(kLabel,
                             "The index or file changed while Git was preparing this diff. "
                             "Refresh once repository activity settles.");
}

Result<FileDiff> file_diff_default(const GitContext& ctx, std::string_view path, bool staged) {
  return file_diff(ctx, path, staged, std::nullopt);
}

// Builds the diff by hand from the file's bytes, as one hunk in which every line is added. The
// state token is not set here; file_diff fills it in.
Result<FileDiff> untracked_file_diff(const GitContext& ctx, std::string_view rel_path,
                                     const DiffDisplayOptions& options) {
  VNT_TRY(std::filesystem::path target,
          confined_worktree_path_checking_link(ctx, rel_path, kLabel));
  FileDiff diff;
  diff.path = std::string(rel_path);
  diff.raw_path = byte_form_where_needed(diff.path);
  diff.kind = ChangeKind::Added;
  diff.is_image = is_image_path(rel_path);
  diff.language = language_for_path(rel_path);

  // A link inside the working tree shows its target's content; a FIFO or device is refused
  // without blocking.
  auto read = detail::read_regular_file(target, kUntrackedLimit, /*follow_links=*/true);
  if (const int* error = std::get_if<int>(&read)) return cannot_read(rel_path, *error);
  detail::BoundedRead file = std::move(std::get<detail::BoundedRead>(read));
  // Path, kind, image flag and language are already set, so the early returns here and below still
  // describe the file, just without hunks.
  if (file.too_large) {
    diff.too_large = true;
    return diff;
  }
  if (contains_nul_byte(std::string_view(file.bytes).substr(0, kBinaryProbe))) {
    diff.is_binary = true;
    return diff;
  }

  DiffHunk hunk;
  hunk.id = "h0";
  hunk.old_start = 0;
  hunk.old_lines = 0;
  hunk.new_start = 1;
  const std::string_view bytes = file.bytes;
  hunk.lines = DiffLines(0, 1);
  for (std::string_view line : text::split_lines(bytes)) {
    // The raw bytes keep a carriage return that ended the line with its line feed.
    const std::size_t end = static_cast<std::size_t>(line.data() - bytes.data()) + line.size();
    // Each line is a view into the bytes, so its end offset comes from pointer subtraction. In
    // "ab\r\ncd" the line "ab" ends at offset 2, where the carriage return sits, and the flag is
    // true. "cd" ends at 6, the size of the buffer, and the bounds test stops the read there.
    hunk.lines.append(DiffLineKind::Add, line, end < bytes.size() && bytes[end] == '\r');
  }
  // An empty file has no lines and so gets no hunk at all, rather than one with a zero count.
  if (hunk.lines.empty()) return diff;
  hunk.new_lines = hunk.lines.size();
  // The old side is 0,0 because the file did not exist there; three lines give "@@ -0,0 +1,3 @@".
  hunk.header = "@@ -0,0 +1," + std::to_string(hunk.new_lines) + " @@";
  diff.hunks.push_back(std::move(hunk));
  // The single hunk already holds the whole file, so both views are copies and need no further Git
  // run.
  diff.full_hunks = display_copy_of_hunks(diff.hunks);
  if (detail::display_view_wanted(options)) diff.display_hunks = diff.full_hunks;
  return diff;
}

}  // namespace vnt::git::ops
