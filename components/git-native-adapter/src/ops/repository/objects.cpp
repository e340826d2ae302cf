// Reads of single objects and of the index's knowledge of one path.
#include <charconv>
#include <system_error>

#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/objects.h"

namespace vnt::git::ops {

// Exit code 128 becomes an empty optional whatever git wrote to stderr; object_type looks at the
// wording before it says "absent". The content is returned as raw bytes, so binary files survive
// unchanged.
Result<std::optional<std::string>> show_object(const GitContext& ctx, std::string spec) {
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"show", std::move(spec)}, 128));
  if (out.exit_code != 0) return std::optional<std::string>();
  return std::optional<std::string>(std::move(out.stdout_bytes));
}

Result<std::optional<std::uint64_t>> object_size(const GitContext& ctx, const std::string& spec) {
  const std::vector<std::string> args = {"cat-file", "-s", spec};
  VNT_TRY(GitOutput out, run_git_answering(ctx, args, 128));
  if (out.exit_code != 0) return std::optional<std::uint64_t>();
  const std::string text = lossy_utf8_string(out.stdout_bytes);
  std::uint64_t size = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, size);
  // The number must fill the first line: "1234\n" gives 1234, while empty output, "12x" or a value
  // too large for 64 bits is reported as an error instead of a wrong size.
  if (ec != std::errc() || at == text.data() || (at != end && *at != '\n'))
    return detail::unanswered_exit_error(args, out);
  return std::optional<std::uint64_t>(size);
}

Result<bool> is_tracked_path(const GitContext& ctx, const std::string& path) {
  RunOptions options;
  // Makes git take the path literally, so that a file named "a*.txt" is not read as a pattern that
  // matches others.
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out,
          run_git_answering(ctx, {"ls-files", "--error-unmatch", "--", path}, 1, options));
  return out.exit_code == 0;
}

// The spec travels on stdin as one line. Git reports a missing object in its output and still
// exits with 0, so a nonzero code here is a real failure, not an answer.
Result<std::optional<ObjectInfo>> batch_check_object(const GitContext& ctx,
                                                     std::string_view spec) {
  const std::vector<std::string> args = {"cat-file", "--batch-check"};
  VNT_TRY(GitOutput out, run_git_with_stdin(ctx, args, std::string(spec) + "\n"));
  if (out.exit_code != 0) return detail::unanswered_exit_error(args, out);
  return parse_batch_check_line(lossy_utf8_string(out.stdout_bytes));
}

// Tells "no" apart from "could not tell": exit code 1, or 128 with the invalid-name message, is
// false, and every other failure is returned as an error. Nonzero exits are allowed through so
// that this function can judge them itself.
Result<bool> object_exists(const GitContext& ctx, const std::string& spec) {
  const std::vector<std::string> args = {"cat-file", "-e", spec};
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code == 0) return true;
  const bool invalid_name = out.exit_code == 128 &&
                            detail::stderr_said(out).starts_with("fatal: Not a valid object name");
  if (out.exit_code == 1 || invalid_name) return false;
  return detail::unanswered_exit_error(args, out);
}

Result<std::optional<std::string>> object_type(const GitContext& ctx,
                                               const std::string& object_id) {
  const std::vector<std::string> args = {"cat-file", "-t", object_id};
  VNT_TRY(GitOutput out, run_git_answering(ctx, args, 128));
  if (out.exit_code == 0) return std::optional<std::string>(detail::trimmed_output(out));
  // Code 128 covers many fatal errors, so only these two messages count as "no such object"; the
  // rest become errors.
  const std::string said = stderr_tail(out.stderr_text);
  if (said.starts_with("fatal: git cat-file: could not get object info") ||
      said.starts_with("fatal: Not a valid object name"))
    return std::optional<std::string>();
  return detail::unanswered_exit_error(args, out);
}

}  // namespace vnt::git::ops

namespace vnt::git::ops {
namespace {

// Drops one trailing carriage return, so that it does not end up in a parsed value.
std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The id of an fsck line that reports a commit, or nothing.
std::optional<std::string_view> fsck_commit(std::string_view line) {
  for (const std::string_view prefix : {std::string_view("unreachable commit "),
                                        std::string_view("dangling commit ")}) {
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

// Each line is "<id> <ref>" and only the id is kept. Two refs on the same commit therefore give
// that id twice, and a line without a blank is skipped.
Result<std::vector<std::string>> bundle_heads(const GitContext& ctx,
                                              const std::filesystem::path& bundle) {
  VNT_TRY(GitOutput out,
          run_git(ctx, {"bundle", "list-heads", bundle.string()}, pinned_read_options()));
  std::vector<std::string> heads;
  const std::string listing = lossy_utf8_string(out.stdout_bytes);
  for (std::string_view line : text::split_lines(listing)) {
    line = without_cr(line);
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) heads.emplace_back(line.substr(0, blank));
  }
  return heads;
}

// Returns at most limit ids, in the order git lists them, and does not tell the caller whether
// more followed.
Result<std::vector<std::string>> unreachable_commits(const GitContext& ctx, std::size_t limit) {
  VNT_TRY(GitOutput out, run_git(ctx, {"fsck", "--unreachable", "--dangling", "--no-progress"},
                                 pinned_read_options()));
  std::vector<std::string> commits;
  const std::string listing = lossy_utf8_string(out.stdout_bytes);
  for (const std::string_view line : text::split_lines(listing)) {
    const std::optional<std::string_view> rest = fsck_commit(without_cr(line));
    if (!rest) continue;
    // Tested before adding, so a limit of 0 gives an empty list.
    if (commits.size() == limit) break;
    commits.emplace_back(text::trim_unicode_whitespace(*rest));
  }
  return commits;
}

// An empty optional means that fsck exited with 0. Any other exit code returns its stderr text,
// which may itself be empty, so callers must test the optional and not the string.
Result<std::optional<std::string>> connectivity_problems(const GitContext& ctx) {
  RunOptions options = pinned_read_options();
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"fsck", "--connectivity-only"}, options));
  if (out.exit_code == 0) return std::optional<std::string>();
  return std::optional<std::string>(std::move(out.stderr_text));
}

}  // namespace vnt::git::ops

namespace vnt::git::ops {

// The answer at index i belongs to ids[i], which relies on git writing one line per input line in
// the same order. One process serves the whole list, and an empty list starts none.
Result<std::vector<bool>> objects_present(const GitContext& ctx,
                                          const std::vector<std::string>& ids) {
  std::vector<bool> present;
  if (ids.empty()) return present;
  std::string input;
  for (const std::string& id : ids) input += id + "\n";
  const std::vector<std::string> args = {"cat-file", "--batch-check=%(objectname) %(objecttype)"};
  VNT_TRY(GitOutput out, run_git_with_stdin(ctx, args, input));
  if (out.exit_code != 0) return detail::unanswered_exit_error(args, out);
  const std::string listing = lossy_utf8_string(out.stdout_bytes);
  // A known object prints as "<id> commit" or another type, an unknown one as "<id> missing". The
  // leading blank ties the match to the word after the id.
  for (std::string_view line : text::split_lines(listing))
    present.push_back(line.find(" missing") == std::string_view::npos);
  // With fewer lines than ids the answers could no longer be paired with their ids, so this is an
  // error rather than a guess.
  if (present.size() < ids.size())
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    "Git answered for fewer objects than it was asked about");
  // Cuts off surplus lines, so the result has exactly one entry per id.
  present.resize(ids.size());
  return present;
}

Result<bool> tree_has_path(const GitContext& ctx, std::string_view revision,
                           const std::string& path) {
  // The revision stands before "--", where a leading "-" would be read as an option.
  if (revision.empty() || revision.front() == '-')
    return invalid_request_error("\"" + std::string(revision) + "\" is not a revision");
  RunOptions options;
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"ls-tree", std::string(revision), "--", path}, options));
  // ls-tree also succeeds when the path is not in the tree, so the output decides and not the exit
  // code.
  return !detail::trimmed_output(out).empty();
}

}  // namespace vnt::git::ops
