// Which references hold a commit, and the program's own references with their dates.
#include "cli/cli.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {
namespace {

// Shared by the branch and tag questions; command is the Git subcommand that gets --contains.
Result<bool> lists_any(const GitContext& ctx, std::string_view command, std::string_view commit) {
  // The commit goes onto the command line with no end-of-options marker before it, so a value with
  // a leading dash is refused before Git runs.
  if (commit.empty() || commit.front() == '-')
    return invalid_request_error("\"" + std::string(commit) + "\" is not a commit");
  VNT_TRY(GitOutput out, run_git(ctx, {std::string(command), "--contains", std::string(commit)},
                                 pinned_read_options()));
  // Git also exits 0 when nothing holds the commit, so the answer lies in the printed text and not
  // in the exit code.
  return !text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)).empty();
}

}  // namespace

// Without -r or -a Git looks at local branches, so a commit held only by a remote-tracking branch
// does not count.
Result<bool> branch_contains(const GitContext& ctx, std::string_view commit) {
  return lists_any(ctx, "branch", commit);
}

Result<bool> tag_contains(const GitContext& ctx, std::string_view commit) {
  return lists_any(ctx, "tag", commit);
}

Result<std::vector<DatedRef>> list_dated_refs(const GitContext& ctx, std::string_view prefix) {
  VNT_TRY(GitOutput out,
          run_git(ctx,
                  {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(creatordate:iso8601)",
                   std::string(prefix)},
                  pinned_read_options()));
  std::vector<DatedRef> refs;
  const std::string listing = lossy_utf8_string(out.stdout_bytes);
  for (std::string_view line : text::split_lines(listing)) {
    const std::size_t first = line.find('\0');
    // A line lacking either separator is skipped and does not fail the listing.
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find('\0', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view date = line.substr(second + 1);
    date = date.substr(0, date.find('\0'));
    // For "refs/x", NUL, "abc", NUL, first is 6 and second is 10, so the id is the 3 bytes from 7.
    refs.push_back({std::string(line.substr(0, first)),
                    std::string(line.substr(first + 1, second - first - 1)), std::string(date)});
  }
  return refs;
}

}  // namespace vnt::git::ops
