// Probes of references and revisions.
#include <string>

#include "gitops/runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

using detail::clean_exit;
using detail::run_answer;
using detail::run_tolerant;

Result<std::optional<std::string>> rev_parse_verify(const git::GitContext& ctx,
                                                    std::string_view revision) {
  // With --verify a revision that does not resolve is exit 1 (a peel to the wrong type may
  // say why), and with --quiet a reflog entry past the end (such as "stash@{5}") is exit 128
  // with nothing said; every real failure (a corrupt object, no repository) dies saying why.
  return run_answer(
      ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(revision)},
      [](const git::GitOutput& out) {
        return out.exit_code == 1 || (out.exit_code == 128 && detail::stderr_text(out).empty());
      });
}

Result<std::optional<std::string>> current_branch(const git::GitContext& ctx) {
  // A detached HEAD is exit 1 with --quiet.
  return run_answer(ctx, {"symbolic-ref", "--quiet", "--short", "HEAD"},
                    [](const git::GitOutput& out) {
                      return out.exit_code == 1 && detail::stderr_text(out).empty();
                    });
}

Result<std::string> head_ref_name(const git::GitContext& ctx) {
  VNT_TRY(auto branch, current_branch(ctx));
  return branch ? "refs/heads/" + *branch : std::string("HEAD");
}

Result<std::optional<std::string>> branch_upstream(const git::GitContext& ctx,
                                                   std::string_view branch) {
  // Without --verify, rev-parse would print the end-of-options marker back as an answer. A
  // tracking ref that does not exist is exit 1; a branch without an upstream, one that does
  // not exist and an upstream that maps to no tracking ref are fatal errors worded thus.
  return run_answer(ctx,
                    {"rev-parse", "--verify", "--quiet", "--abbrev-ref", "--symbolic-full-name",
                     "--end-of-options", std::string(branch) + "@{upstream}"},
                    [](const git::GitOutput& out) {
                      const std::string_view err = detail::stderr_text(out);
                      return out.exit_code == 1 ||
                             (out.exit_code == 128 &&
                              (err.starts_with("fatal: no upstream configured for branch ") ||
                               err.starts_with("fatal: no such branch: ") ||
                               err.starts_with("fatal: upstream branch '")));
                    });
}

Result<std::optional<std::string>> current_branch_upstream(const git::GitContext& ctx) {
  VNT_TRY(auto branch, current_branch(ctx));
  if (!branch) return std::optional<std::string>();
  return branch_upstream(ctx, *branch);
}

Result<bool> local_branch_exists(const git::GitContext& ctx, std::string_view name) {
  VNT_TRY(auto tip, rev_parse_verify(ctx, "refs/heads/" + std::string(name)));
  return tip.has_value();
}

Result<void> resolve_commit(const git::GitContext& ctx, std::string_view reference) {
  VNT_TRY_VOID(validate_git_argument(reference, "reference"));
  VNT_TRY(auto commit, rev_parse_verify(ctx, std::string(reference) + "^{commit}"));
  if (commit) return Ok{};
  return invalid_request_error("\"" + std::string(reference) + "\" does not resolve to a commit");
}

Result<std::optional<std::string>> remote_url(const git::GitContext& ctx, std::string_view name,
                                              bool push) {
  std::vector<std::string> args = {"remote", "get-url"};
  if (push) args.push_back("--push");
  args.push_back("--end-of-options");
  args.emplace_back(name);
  return run_answer(ctx, args, [](const git::GitOutput& out) {
    return out.exit_code == 2 && detail::stderr_text(out).starts_with("error: No such remote ");
  });
}

Result<bool> remote_exists(const git::GitContext& ctx, std::string_view name) {
  VNT_TRY(auto url, remote_url(ctx, name, false));
  return url.has_value();
}

namespace {

// The refs of a `for-each-ref --format=%(refname)` listing: trimmed, without empty lines.
std::vector<std::string> ref_lines(const git::GitOutput& output) {
  std::vector<std::string> refs;
  const std::string text = git::lossy_utf8_string(output.stdout_bytes);
  for (std::string_view line : text::split_lines(text)) {
    std::string_view ref = text::trim_unicode_whitespace(line);
    if (!ref.empty()) refs.emplace_back(ref);
  }
  return refs;
}

}  // namespace

Result<std::vector<std::string>> other_ref_names(const git::GitContext& ctx,
                                                 std::string_view excluded) {
  // A listing that failed would exclude no ref, and every commit would read as lost.
  VNT_TRY(git::GitOutput output, git::run_git_checked(ctx, {"for-each-ref", "--format=%(refname)"}));
  std::vector<std::string> refs = ref_lines(output);
  std::erase(refs, excluded);
  return refs;
}

Result<std::optional<std::string>> remote_ref_containing(const git::GitContext& ctx,
                                                         std::string_view commit) {
  if (commit.empty()) return std::optional<std::string>();
  // A listing that failed would read as a commit never published.
  VNT_TRY(git::GitOutput output,
          git::run_git_checked(ctx, {"for-each-ref", "--format=%(refname)", "refs/remotes/"}));
  for (const std::string& ref : ref_lines(output)) {
    VNT_TRY(const bool contained, is_ancestor(ctx, commit, ref));
    if (contained) return std::optional<std::string>(ref);
  }
  return std::optional<std::string>();
}

Result<bool> is_ancestor(const git::GitContext& ctx, std::string_view a, std::string_view b) {
  const std::vector<std::string> args = {"merge-base", "--is-ancestor", "--end-of-options",
                                         std::string(a), std::string(b)};
  VNT_TRY(git::GitOutput output, git::run_git_unchecked(ctx, args));
  if (clean_exit(output)) return true;
  // "Not an ancestor" is exit 1 with nothing said; a revision Git cannot read dies saying why.
  if (output.exit_code == 1 && detail::stderr_text(output).empty()) return false;
  return detail::unexpected_exit_error(args, output);
}

bool stash_contains(const git::GitContext& ctx, std::string_view id) {
  auto output = run_tolerant(ctx, {"stash", "list", "--format=%H"});
  if (!output || !clean_exit(*output)) return false;
  const std::string text = git::lossy_utf8_string(output->stdout_bytes);
  for (std::string_view line : text::split_lines(text))
    if (text::trim_unicode_whitespace(line) == id) return true;
  return false;
}

}  // namespace vnt::orchestrator::gitops
