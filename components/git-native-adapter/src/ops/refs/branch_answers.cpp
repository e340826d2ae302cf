// Which branch HEAD stands on, a branch's upstream, the names of references, ancestry and
// Git's own checks of reference names.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "vantorel/base/text.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {
namespace {

bool exited_with(const GitOutput& out, int code) { return out.exit_code == code; }

}  // namespace

Result<std::optional<std::string>> current_branch(const GitContext& ctx) {
  // A detached HEAD is exit 1 with --quiet.
  return detail::answered_text(ctx, {"symbolic-ref", "--quiet", "--short", "HEAD"},
                               [](const GitOutput& out) {
                                 return exited_with(out, 1) && detail::stderr_said(out).empty();
                               });
}

Result<std::optional<std::string>> branch_upstream(const GitContext& ctx,
                                                   std::string_view branch) {
  // Without --verify, rev-parse would print the end-of-options marker back as an answer. A
  // tracking ref that does not exist is exit 1; a branch without an upstream, one that does
  // not exist and an upstream that maps to no tracking ref are fatal errors worded thus.
  return detail::answered_text(
      ctx,
      {"rev-parse", "--verify", "--quiet", "--abbrev-ref", "--symbolic-full-name",
       "--end-of-options", std::string(branch) + "@{upstream}"},
      [](const GitOutput& out) {
        const std::string_view said = detail::stderr_said(out);
        return exited_with(out, 1) ||
               (exited_with(out, 128) && (said.starts_with("fatal: no upstream configured for branch ") ||
                                          said.starts_with("fatal: no such branch: ") ||
                                          said.starts_with("fatal: upstream branch '")));
      });
}

Result<std::optional<std::string>> symbolic_ref_target(const GitContext& ctx,
                                                       std::string_view name) {
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"symbolic-ref", std::string(name)}, 128));
  if (out.exit_code == 0) return std::optional<std::string>(detail::trimmed_output(out));
  const std::string_view said = detail::stderr_said(out);
  if (said.starts_with("fatal: ref ") && said.ends_with(" is not a symbolic ref"))
    return std::optional<std::string>();
  return detail::unanswered_exit_error({"symbolic-ref", std::string(name)}, out);
}

Result<std::optional<std::string>> rev_parse_head(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"rev-parse", "HEAD"}, 128));
  if (out.exit_code == 0) return std::optional<std::string>(detail::trimmed_output(out));
  if (detail::stderr_said(out).starts_with("fatal: ambiguous argument 'HEAD': unknown revision"))
    return std::optional<std::string>();
  return detail::unanswered_exit_error({"rev-parse", "HEAD"}, out);
}

Result<std::vector<std::string>> list_ref_names(const GitContext& ctx,
                                                const std::vector<std::string>& patterns) {
  std::vector<std::string> args = {"for-each-ref", "--format=%(refname)"};
  args.insert(args.end(), patterns.begin(), patterns.end());
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  std::vector<std::string> refs;
  const std::string decoded = lossy_utf8_string(out.stdout_bytes);
  for (std::string_view line : text::split_lines(decoded)) {
    const std::string_view ref = text::trim_unicode_whitespace(line);
    if (!ref.empty()) refs.emplace_back(ref);
  }
  return refs;
}

Result<bool> is_ancestor(const GitContext& ctx, std::string_view ancestor,
                         std::string_view descendant) {
  const std::vector<std::string> args = {"merge-base", "--is-ancestor", "--end-of-options",
                                         std::string(ancestor), std::string(descendant)};
  VNT_TRY(GitOutput out, run_git_answering(ctx, args, 1));
  if (out.exit_code == 0) return true;
  // "Not an ancestor" is exit 1 with nothing said; a revision Git cannot read dies saying why.
  if (detail::stderr_said(out).empty()) return false;
  return detail::unanswered_exit_error(args, out);
}

Result<bool> ref_format_accepted(const GitContext& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> full = {"check-ref-format"};
  full.insert(full.end(), args.begin(), args.end());
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, full, options));
  // Exit 1 refuses a ref name, and --branch refuses a branch name with a fatal exit 128.
  if (out.exit_code == 0) return true;
  if (out.exit_code == 1 || out.exit_code == 128) return false;
  return detail::unanswered_exit_error(full, out);
}

Result<bool> ref_exists(const GitContext& ctx, std::string_view ref) {
  VNT_TRY(GitOutput out, run_git_answering(ctx,
                                           {"show-ref", "--verify", "--quiet", "--end-of-options",
                                            std::string(ref)},
                                           1));
  return out.exit_code == 0;
}

Result<std::string> verify_head_commit(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--verify", "HEAD^{commit}"}, {}));
  return detail::trimmed_output(out);
}

}  // namespace vnt::git::ops
