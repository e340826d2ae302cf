// The common ancestor of two revisions and what one changed since it.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/compare.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {
namespace {

bool says_no_merge_base(const GitOutput& out) {
  return out.exit_code == 1 && detail::stderr_said(out).empty();
}

}  // namespace

Result<std::optional<std::string>> merge_base(const GitContext& ctx, std::string_view a,
                                              std::string_view b) {
  const std::vector<std::string> args = {"merge-base", "--end-of-options", std::string(a),
                                         std::string(b)};
  VNT_TRY(std::optional<std::string> oid, detail::answered_text(ctx, args, &says_no_merge_base));
  if (oid && !is_full_object_id(*oid)) {
    return git_command_failed_error(command_display_text(args), 0,
                                    "unexpected merge base \"" + *oid + "\"");
  }
  return oid;
}

Result<std::optional<std::vector<DiffstatEntry>>> changes_since_merge_base(
    const GitContext& ctx, std::string_view base, std::string_view head) {
  using Changes = std::optional<std::vector<DiffstatEntry>>;
  // Resolved first, so that Git's "no such commit" is told apart from a run that failed, and
  // every later run names plain ids.
  VNT_TRY(const std::optional<std::string> base_oid, resolve_commit(ctx, base));
  if (!base_oid) return Changes();
  VNT_TRY(const std::optional<std::string> head_oid, resolve_commit(ctx, head));
  if (!head_oid) return Changes();
  VNT_TRY(const std::optional<std::string> common, merge_base(ctx, *base_oid, *head_oid));
  if (!common) return Changes();
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"diff", "--numstat", "-z", std::string(kCommitRenameRule),
                                  *common, *head_oid, "--"},
                                 pinned_read_options()));
  return Changes(parse_numstat_z(out.stdout_bytes));
}

}  // namespace vnt::git::ops
