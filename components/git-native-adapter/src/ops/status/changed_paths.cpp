// The paths whose content differs between HEAD, the index and the working tree.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git::ops {
namespace {

Result<std::vector<std::string>> path_list(const GitContext& ctx,
                                           const std::vector<std::string>& args) {
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  return detail::nul_separated_texts(out.stdout_bytes);
}

}  // namespace

Result<std::vector<std::string>> staged_paths(const GitContext& ctx) {
  return path_list(ctx, {"diff", "--cached", "--name-only", "-z"});
}

Result<std::vector<std::string>> unstaged_paths(const GitContext& ctx) {
  return path_list(ctx, {"diff", "--name-only", "-z"});
}

Result<std::vector<std::string>> paths_added_to_index_since(const GitContext& ctx,
                                                            std::string_view tree) {
  return path_list(ctx, {"diff-index", "--cached", "--name-only", "--diff-filter=A", "-z",
                         std::string(tree), "--"});
}

}  // namespace vnt::git::ops
