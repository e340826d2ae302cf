// Every reference with the object it names.
#include "vantorel/git-native-adapter/refs.h"

#include "cli/cli.h"

namespace vnt::git::ops {

Result<std::vector<RefTarget>> list_ref_targets(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"for-each-ref", "--format=%(refname)%00%(objectname)"}, {}));
  return parse_ref_targets(lossy_utf8_string(out.stdout_bytes));
}

}  // namespace vnt::git::ops
