// The files the index does not hold: untracked ones, or ignored ones.
#include "status_support.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git::ops {

Result<std::vector<std::string>> list_outside_index(const GitContext& ctx, OutsideIndex which) {
  std::vector<std::string> args = {"ls-files", "--others", "--exclude-standard", "-z"};
  if (which == OutsideIndex::Ignored) args.insert(args.begin() + 2, "--ignored");
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  std::vector<std::string> paths;
  status_support::NulPieces pieces(out.stdout_bytes);
  while (auto piece = pieces.next())
    if (!piece->empty()) paths.emplace_back(*piece);
  return paths;
}

}  // namespace vnt::git::ops
