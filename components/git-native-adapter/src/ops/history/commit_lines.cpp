// Short listings of commits (id and subject), counts beside them, and single commits' parents
// and signature header.
#include <limits>
#include <string>
#include <vector>

#include "cli/answers.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {

// Reads one commit per line, the id before the separator and the subject after it. The limit
// counts lines read, not commits returned: with limit 2, a line without a separator followed by
// two good ones gives one commit.
std::vector<CommitLine> parse_commit_lines(std::string_view text, std::size_t limit) {
  std::vector<CommitLine> commits;
  std::size_t seen = 0;
  for (std::string_view line : text::split_lines(text)) {
    // The test comes before the line is used, so a limit of 0 gives an empty list.
    if (seen++ == limit) break;
    const std::size_t separator = line.find('\x1f');
    if (separator == std::string_view::npos) continue;
    // Only the first separator splits the line; a later one stays part of the subject.
    commits.push_back(
        {std::string(line.substr(0, separator)), std::string(line.substr(separator + 1))});
  }
  return commits;
}

namespace ops {
namespace {

// Full id, the 0x1f byte parse_commit_lines splits at, then the subject, one commit to a line.
constexpr std::string_view kLineFormat = "--format=%H%x1f%s";

// The pieces between runs of Unicode white space, empty pieces dropped.
std::vector<std::string> split_at_whitespace(std::string_view text) {
  std::vector<std::string> pieces;
  std::string_view rest = text::trim_unicode_whitespace(text);
  while (!rest.empty()) {
    // A white-space character starts at `end` exactly when trimming the rest moves its start.
    std::size_t end = 0;
    // For "ab cd" the tails at 0 and 1 start where they were cut, while the one at 2 is trimmed
    // forward to "cd", so the piece is "ab". As `rest` is already trimmed, offset 0 never stops
    // the scan, and each round takes at least one byte.
    while (end < rest.size()) {
      std::string_view tail = text::trim_unicode_whitespace(rest.substr(end));
      if (tail.data() != rest.data() + end) break;
      ++end;
    }
    pieces.emplace_back(rest.substr(0, end));
    rest = text::trim_unicode_whitespace(rest.substr(end));
  }
  return pieces;
}

// The tip has to come before "--not", which turns every revision after it into an exclusion. With
// nothing excluded, the trailing "--not" changes nothing.
std::vector<std::string> excluding(std::vector<std::string> args, std::string_view tip,
                                   const std::vector<std::string>& excluded) {
  args.emplace_back(tip);
  args.emplace_back("--not");
  args.insert(args.end(), excluded.begin(), excluded.end());
  return args;
}

}  // namespace

// Lists the commits tip reaches and base does not, oldest first, so the limit keeps the oldest of
// them and drops the newest.
Result<std::vector<CommitLine>> commits_in_range(const GitContext& ctx, std::string_view base,
                                                 std::string_view tip, std::size_t limit) {
  const std::vector<std::string> args = {"log", std::string(kLineFormat), "--reverse",
                                         "--end-of-options",
                                         std::string(base) + ".." + std::string(tip)};
  // Git cannot stop a reversed listing early, so the lines past the limit are drained and
  // dropped here instead of counting against the output cap.
  std::string kept;
  // Counts finished lines across calls of the handler, since output may arrive cut anywhere.
  std::size_t lines = 0;
  bool overflowed = false;
  RunOptions options;
  options.buffered_output = true;
  options.on_stdout = [&](std::string_view bytes) {
    while (!bytes.empty() && lines < limit) {
      const std::size_t end = bytes.find('\n');
      // The line feed stays with its piece, and an unfinished line is kept for the next call to
      // complete. With limit 1, "ab" and then "c\nd" leave "abc\n".
      const std::string_view piece = bytes.substr(0, end == std::string_view::npos ? end : end + 1);
      if (kept.size() + piece.size() > kOutputCap) {
        // From here on the kept text may have a gap, so the flag is never reset and the whole
        // result is refused after the run.
        overflowed = true;
        return;
      }
      kept.append(piece);
      if (end == std::string_view::npos) return;
      ++lines;
      bytes.remove_prefix(end + 1);
    }
  };
  VNT_TRY_VOID(run_git(ctx, args, options));
  if (overflowed) return git_output_cap_error(command_display_text(args), kOutputCap);
  return parse_commit_lines(lossy_utf8_string(kept), limit);
}

// Counts the commits tip reaches that none of the excluded revisions reach; with no exclusions
// that is the tip's whole history.
Result<uint64_t> count_commits_excluding(const GitContext& ctx, std::string_view tip,
                                         const std::vector<std::string>& excluded) {
  const std::vector<std::string> args = excluding({"rev-list", "--count"}, tip, excluded);
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  return detail::decimal_count(args, out, std::numeric_limits<uint64_t>::max());
}

// Newest first, so "-n" lets Git stop by itself and no output has to be drained as in
// commits_in_range.
Result<std::vector<CommitLine>> newest_commits_excluding(const GitContext& ctx,
                                                         std::string_view tip,
                                                         const std::vector<std::string>& excluded,
                                                         uint32_t limit) {
  VNT_TRY(GitOutput out,
          run_git(ctx,
                  excluding({"log", std::string(kLineFormat), "-n", std::to_string(limit)}, tip,
                            excluded),
                  {}));
  return parse_commit_lines(lossy_utf8_string(out.stdout_bytes), limit);
}

// The commit's own id comes first, then its parents in order: one element for a root commit, three
// for a merge of two parents.
Result<std::vector<std::string>> commit_and_parents(const GitContext& ctx,
                                                    std::string_view commit) {
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"rev-list", "--parents", "-n", "1", "--end-of-options",
                                  std::string(commit)},
                                 {}));
  return split_at_whitespace(lossy_utf8_string(out.stdout_bytes));
}

Result<std::optional<CommitAuthor>> commit_author(const GitContext& ctx,
                                                   std::string_view commit) {
  VNT_TRY(GitOutput shown,
          run_git(ctx, {"show", "-s", "--format=%an%x00%ae%x00%aI", std::string(commit)}, {}));
  const std::string_view out = shown.stdout_bytes;
  const std::size_t first = out.find('\0');
  // A missing first NUL carries over into `second`, so the single check below covers both. Output
  // without two NULs gives no author instead of an error.
  const std::size_t second = first == std::string::npos ? first : out.find('\0', first + 1);
  if (second == std::string::npos) return std::optional<CommitAuthor>();
  std::string_view date = out.substr(second + 1);
  while (!date.empty() && (date.back() == '\n' || date.back() == '\r')) date.remove_suffix(1);
  CommitAuthor author;
  author.name = lossy_utf8_string(out.substr(0, first));
  // In "Al", NUL, "a@b", NUL, the NULs are at 2 and 6, so the email starts at 3 and is 6 - 2 - 1 =
  // 3 bytes long.
  author.email = lossy_utf8_string(out.substr(first + 1, second - first - 1));
  author.date = lossy_utf8_string(date);
  return std::optional<CommitAuthor>(std::move(author));
}

// Looks for the signature's header line in the printed commit object; the signature itself is not
// verified.
Result<bool> commit_is_signed(const GitContext& ctx, std::string_view commit) {
  VNT_TRY(GitOutput out,
          run_git(ctx, {"cat-file", "-p", "--end-of-options", std::string(commit)}, {}));
  const std::string text = lossy_utf8_string(out.stdout_bytes);
  for (std::string_view line : text::split_lines(text))
    if (line.starts_with("gpgsig ")) return true;
  return false;
}

}  // namespace ops
}  // namespace vnt::git
