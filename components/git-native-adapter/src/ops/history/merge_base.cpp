// The common ancestor of two revisions, where one stands against the other, and what one
// changed since their common ancestor.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/base/decimal.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/compare.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {
namespace {

bool says_no_merge_base(const GitOutput& out) {
  return out.exit_code == 1 && detail::stderr_said(out).empty();
}

// A line of what merge-base says when a revision names no commit: nothing goes by that
// name, the object is no commit (a tree, a blob, one not in the repository), or a reflog
// entry lies past the end of its log. The runner pins Git's messages to the C locale.
bool names_no_commit(std::string_view line) {
  // No space after "name": an empty name ends the line there once Git's text is trimmed.
  return line.starts_with("fatal: Not a valid object name") ||
         line.starts_with("fatal: Not a valid commit name") ||
         (line.starts_with("error: object ") && line.ends_with(", not a commit")) ||
         (line.starts_with("fatal: log for '") && line.ends_with(" entries"));
}

// Exit 128 and nothing said but that; a run that also says anything else failed.
bool says_no_commit(const GitOutput& out) {
  std::string_view said = detail::stderr_said(out);
  if (out.exit_code != 128 || said.empty()) return false;
  for (;;) {
    const std::size_t end = said.find('\n');
    if (!names_no_commit(said.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    said.remove_prefix(end + 1);
  }
}

Result<std::optional<std::string>> checked_merge_base(const std::vector<std::string>& args,
                                                      std::optional<std::string> oid) {
  if (oid && !is_full_object_id(*oid)) {
    return git_command_failed_error(command_display_text(args), 0,
                                    "unexpected merge base \"" + *oid + "\"");
  }
  return oid;
}

// The merge base of two revisions as Git answers it: `names_commits` is false where Git
// says either names no commit, and `oid` absent where the histories share no commit.
struct MergeBaseAnswer {
  bool names_commits = false;
  std::optional<std::string> oid;
};

Result<MergeBaseAnswer> merge_base_answer(const GitContext& ctx, std::string_view a,
                                          std::string_view b) {
  const std::vector<std::string> args = {"merge-base", "--end-of-options", std::string(a),
                                         std::string(b)};
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (says_no_commit(out)) return MergeBaseAnswer{};
  if (out.exit_code == 1 && out.stdout_bytes.empty() && says_no_merge_base(out))
    return MergeBaseAnswer{true, std::nullopt};
  if (out.exit_code != 0) return detail::unanswered_exit_error(args, out);
  VNT_TRY(std::optional<std::string> oid, checked_merge_base(args, detail::trimmed_output(out)));
  return MergeBaseAnswer{true, std::move(oid)};
}

// rev-list reads ".." anywhere in an argument as a range, even inside a message search such
// as ":/fix..bug", so a text holding it goes on as the commit it resolves to (absent where
// it names none); any other text goes on as it is.
Result<std::optional<std::string>> one_revision(const GitContext& ctx, std::string_view text) {
  if (text.find("..") == std::string_view::npos) return std::optional<std::string>(text);
  return resolve_commit(ctx, text);
}

}  // namespace

Result<std::optional<std::string>> merge_base(const GitContext& ctx, std::string_view a,
                                              std::string_view b) {
  const std::vector<std::string> args = {"merge-base", "--end-of-options", std::string(a),
                                         std::string(b)};
  VNT_TRY(std::optional<std::string> oid, detail::answered_text(ctx, args, &says_no_merge_base));
  return checked_merge_base(args, std::move(oid));
}

Result<std::optional<RevisionStanding>> revision_standing(const GitContext& ctx,
                                                          std::string_view base,
                                                          std::string_view branch) {
  using Standing = std::optional<RevisionStanding>;
  VNT_TRY(const std::optional<std::string> from, one_revision(ctx, base));
  if (!from) return Standing();
  VNT_TRY(const std::optional<std::string> to, one_revision(ctx, branch));
  if (!to) return Standing();
  // Git's own answer tells a name of no commit apart from a run that failed.
  VNT_TRY(MergeBaseAnswer common, merge_base_answer(ctx, *from, *to));
  if (!common.names_commits) return Standing();

  const std::vector<std::string> args = {"rev-list", "--left-right", "--count",
                                         "--end-of-options", *from + "..." + *to};
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  // "<behind>\t<ahead>": the commits only base reaches, then those only branch reaches.
  const std::string counts = detail::trimmed_output(out);
  const std::size_t tab = counts.find('\t');
  const std::optional<uint32_t> behind =
      text::parse_unsigned<uint32_t>(std::string_view(counts).substr(0, tab));
  const std::optional<uint32_t> ahead =
      tab == std::string::npos
          ? std::nullopt
          : text::parse_unsigned<uint32_t>(std::string_view(counts).substr(tab + 1));
  if (!behind || !ahead) {
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    "unexpected counts \"" + counts + "\"");
  }
  return Standing(RevisionStanding{std::move(common.oid), *ahead, *behind});
}

Result<std::optional<std::vector<DiffstatEntry>>> changes_since_merge_base(
    const GitContext& ctx, std::string_view base, std::string_view head) {
  using Changes = std::optional<std::vector<DiffstatEntry>>;
  // The diff names plain ids: head as given when it is one, else the commit it resolves to.
  std::optional<std::string> head_oid{std::string(head)};
  if (!is_full_object_id(head)) {
    VNT_TRY(head_oid, resolve_commit(ctx, head));
    if (!head_oid) return Changes();
  }
  // Git's own answer tells a name of no commit apart from a run that failed.
  VNT_TRY(const MergeBaseAnswer common, merge_base_answer(ctx, base, *head_oid));
  if (!common.names_commits || !common.oid) return Changes();
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"diff", "--numstat", "-z", std::string(kCommitRenameRule),
                                  *common.oid, *head_oid, "--"},
                                 pinned_read_options()));
  return Changes(parse_numstat_z(out.stdout_bytes));
}

}  // namespace vnt::git::ops
