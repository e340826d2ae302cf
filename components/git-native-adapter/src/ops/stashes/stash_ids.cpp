// The stash commits by id alone.
#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/stashes.h"

namespace vnt::git::ops {

Result<StashIdListing> list_stash_ids(const GitContext& ctx) {
  const std::vector<std::string> args = {"stash", "list", "--format=%H"};
  RunOptions options = pinned_read_options();
  // A failing exit must not discard the output: the ids printed before it are still parsed, and
  // the failure travels beside them in cut_short. Callers must check that field before treating
  // the list as complete.
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  StashIdListing listing;
  listing.ids = parse_stash_ids(lossy_utf8_string(out.stdout_bytes));
  if (out.exit_code != 0) listing.cut_short = detail::unanswered_exit_error(args, out);
  return listing;
}

}  // namespace vnt::git::ops
