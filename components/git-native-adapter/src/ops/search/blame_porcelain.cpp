// The porcelain blame of one file, at a commit already resolved to its id.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/search.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {

Result<std::string> blame_porcelain(const GitContext& ctx, const BlameRequest& request) {
  std::vector<std::string> args = {"blame", "--porcelain"};
  if (request.lines) {
    args.push_back("-L");
    args.push_back(std::to_string(request.lines->first) + "," +
                   std::to_string(request.lines->second));
  }
  if (request.ignore_revs_file) {
    args.push_back("--ignore-revs-file");
    args.push_back(".git-blame-ignore-revs");
  }
  if (request.commit) {
    // Only an id goes before "--": a name could read as an option.
    if (!is_full_object_id(*request.commit))
      return invalid_request_error("a blame commit must be a full object id");
    args.push_back(*request.commit);
  }
  args.push_back("--");
  args.push_back(request.path);
  RunOptions options;
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  return std::move(out.stdout_bytes);
}

}  // namespace vnt::git::ops
