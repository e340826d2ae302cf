// The configured remotes and their URLs.
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git::ops {

Result<std::vector<RemoteUrlLine>> list_remote_urls(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"remote", "-v"}, {}));
  return parse_remote_url_lines(lossy_utf8_string(out.stdout_bytes));
}

}  // namespace vnt::git::ops
