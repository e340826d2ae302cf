// The whole-file and display views of a file diff.
#include <cstdio>
#include <cstdlib>

#include "ops/diffs/diff_runs.h"
#include "parsers/diff_sections.h"
#include "vantorel/base/text.h"
#include "cli/cli.h"
#include "cli/command.h"
#include "vantorel/git-native-adapter/diff.h"

namespace vnt::git {
namespace {

// Output limit in bytes for each view run, separate from the default cap that the main diff uses.
constexpr std::size_t kViewCap = 2'097'152;
// So much context joins all changes of a file into one hunk that also holds the unchanged lines,
// as long as the file has no more lines than this.
constexpr std::string_view kWholeFileContext = "--unified=2000000";

// Runs one view; absent when its output passed the cap (the view is then left out).
Result<std::optional<std::vector<DiffHunk>>> run_view(const GitContext& ctx,
                                                      const std::vector<std::string>& args,
                                                      std::string_view rel_path, bool staged) {
  // The result is not unwrapped with VNT_TRY because one error code is to be handled here. Passing
  // it on would lose the whole diff just because an extra view was too long.
  auto out = detail::run_path_git(ctx, args, kViewCap);
  if (!out) {
    if (out.error().code == "VNT-GIT-RUNTIME-0005") return std::nullopt;
    return std::move(out).error();
  }
  FileDiff view = parse_unified_diff_owned(
      detail::sections_of_path(std::move(out->stdout_bytes), rel_path), rel_path, staged);
  if (view.is_binary || view.is_image) return std::nullopt;
  mark_moved_blocks(view);
  return display_copy_of_hunks(view.hunks);
}

}  // namespace

// Places the view options straight after the subcommand, before the "--" that ends options. For
// instance, "-c x=y diff --no-ext-diff -- f" with "--unified=5" and IgnoreAll becomes "-c x=y diff
// --unified=5 --ignore-all-space --no-ext-diff -- f".
std::vector<std::string> diff_args_with_display(const std::vector<std::string>& base_args,
                                                DiffWhitespaceMode whitespace,
                                                std::string_view extra_option) {
  const std::optional<std::size_t> subcommand = find_subcommand_index(base_args);
  // The argument lists are built in code, not taken from a user, so a list without a subcommand is
  // a programming error and ends the process.
  if (!subcommand) {
    std::fputs("a native Git invocation always has a subcommand\n", stderr);
    std::abort();
  }
  const auto rest = base_args.begin() + static_cast<std::ptrdiff_t>(*subcommand) + 1;
  std::vector<std::string> args(base_args.begin(), rest);
  args.emplace_back(extra_option);
  if (whitespace == DiffWhitespaceMode::IgnoreSpaceChange)
    args.emplace_back("--ignore-space-change");
  else if (whitespace == DiffWhitespaceMode::IgnoreAll)
    args.emplace_back("--ignore-all-space");
  args.insert(args.end(), rest, base_args.end());
  return args;
}

// Gives none only when there was no output. A blank first line gives an empty string, so callers
// must still check the text.
std::optional<std::string> first_output_line(const GitOutput& output) {
  if (output.stdout_bytes.empty()) return std::nullopt;
  std::string text = lossy_utf8_string(output.stdout_bytes);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  return std::string(text::trim_unicode_whitespace(line));
}

namespace detail {

// An unset context count is taken as 3, the same value run_diff falls back to; the two must stay
// in step.
bool display_view_wanted(const DiffDisplayOptions& options) {
  return (options.context_lines && *options.context_lines != 3) ||
         options.whitespace != DiffWhitespaceMode::Show;
}

Result<GitOutput> run_path_git(const GitContext& ctx, const std::vector<std::string>& args,
                               std::size_t cap, bool allow_nonzero_exit) {
  RunOptions options;
  options.cap = cap;
  options.allow_nonzero_exit = allow_nonzero_exit;
  options.literal_pathspecs = true;
  return run_git(ctx, args, options);
}

}  // namespace detail

namespace ops {

// Adds the views to a diff that is already parsed, with up to two more Git runs. The base
// arguments must be the ones that produced the diff, or the views would show something else than
// its hunks.
Result<void> run_diff(const GitContext& ctx, FileDiff& diff,
                      const std::vector<std::string>& base_args, std::string_view rel_path,
                      bool staged, const DiffDisplayOptions& options) {
  // Without text hunks, as after a change of file mode only, there is nothing to widen, so no run
  // is spent.
  if (diff.hunks.empty() || diff.is_binary || diff.is_image || diff.too_large.value_or(false))
    return Ok{};
  // White space is always shown here, whatever the options say, so the whole-file view agrees with
  // the diff's own hunks.
  VNT_TRY(diff.full_hunks,
          run_view(ctx, diff_args_with_display(base_args, DiffWhitespaceMode::Show,
                                               kWholeFileContext),
                   rel_path, staged));
  if (!detail::display_view_wanted(options)) return Ok{};
  // The count can be unset at this point, when only the white space mode asked for a display view.
  const std::string context = "--unified=" + std::to_string(options.context_lines.value_or(3));
  VNT_TRY(diff.display_hunks,
          run_view(ctx, diff_args_with_display(base_args, options.whitespace, context), rel_path,
                   staged));
  return Ok{};
}

}  // namespace ops
}  // namespace vnt::git
