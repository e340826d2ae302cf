// The byline and line counts of one commit, as the lost-work list describes a candidate.
#include <charconv>

#include "cli/cli.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git::ops {
namespace {

// A leading dash would make git show read the text as an option, since no end-of-options marker is
// passed below. Whether anything else names a commit is left to Git.
Result<void> check_commit(std::string_view commit) {
  if (commit.empty() || commit.front() == '-')
    return invalid_request_error("\"" + std::string(commit) + "\" is not a commit");
  return {};
}

// Gives 0 for text that is not wholly a number: "12" and "+12" give 12, "12x" gives 0. The "-"
// that numstat prints for a binary file therefore adds no lines.
uint64_t read_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

// Asks for three fields split by the unit separator, which is unlikely in a name or subject. In
// "ab\x1fT\x1fs" the separators are at 2 and 4, so the fields are "ab", "T" and "s".
Result<std::optional<CommitByline>> commit_byline(const GitContext& ctx, std::string_view commit) {
  VNT_TRY_VOID(check_commit(commit));
  VNT_TRY(GitOutput out, run_git(ctx, {"show", "-s", "--format=%an%x1f%aI%x1f%s", std::string(commit)},
                                 pinned_read_options()));
  const std::string text(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
  const std::size_t first = text.find('\x1f');
  // Output without both separators gives none rather than an error, so callers must handle a
  // missing byline.
  if (first == std::string::npos) return std::optional<CommitByline>();
  const std::size_t second = text.find('\x1f', first + 1);
  if (second == std::string::npos) return std::optional<CommitByline>();
  std::string_view subject = std::string_view(text).substr(second + 1);
  subject = subject.substr(0, subject.find('\x1f'));
  return std::optional<CommitByline>(CommitByline{
      text.substr(0, first), text.substr(first + 1, second - first - 1), std::string(subject)});
}

// Adds up the NUL-separated numstat records. An ordinary file is one piece, "3<tab>1<tab>path"; a
// rename is "3<tab>1<tab>" followed by two pieces with the names, and still counts as one file.
Result<CommitLineCounts> commit_line_counts(const GitContext& ctx, std::string_view commit) {
  VNT_TRY_VOID(check_commit(commit));
  VNT_TRY(GitOutput out, run_git(ctx, {"show", "--numstat", "-z", "--format=", std::string(commit)},
                                 pinned_read_options()));
  const std::string numstat = lossy_utf8_string(out.stdout_bytes);
  CommitLineCounts counts;
  std::string_view rest = numstat;
  while (true) {
    const std::size_t nul = rest.find('\0');
    const std::string_view piece = rest.substr(0, nul);
    // A piece without a tab is a rename's old or new name.
    if (const std::size_t tab = piece.find('\t'); tab != std::string_view::npos) {
      // What follows the first tab, such as "1<tab>path", is cut at the next tab to leave the
      // deletions.
      const std::string_view deleted = piece.substr(tab + 1);
      counts.additions += read_count(piece.substr(0, tab));
      counts.deletions += read_count(deleted.substr(0, deleted.find('\t')));
      // A binary file is counted here too, although its line counts are 0.
      ++counts.changed_files;
    }
    // The last piece has no NUL after it. Leaving before the prefix is removed matters, because
    // npos + 1 wraps to 0 and the loop would never advance.
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return counts;
}

}  // namespace vnt::git::ops
