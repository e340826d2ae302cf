// Probes of references and revisions.
#include <string>

#include "gitops/runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

using detail::clean_exit;
using detail::clean_output_text;
using detail::run_tolerant;

std::optional<std::string> rev_parse_verify(const git::GitContext& ctx, std::string_view revision) {
  return clean_output_text(run_tolerant(
      ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(revision)}));
}

std::optional<std::string> current_branch(const git::GitContext& ctx) {
  return clean_output_text(run_tolerant(ctx, {"symbolic-ref", "--quiet", "--short", "HEAD"}));
}

std::string head_ref_name(const git::GitContext& ctx) {
  auto branch = current_branch(ctx);
  return branch ? "refs/heads/" + *branch : "HEAD";
}

std::optional<std::string> branch_upstream(const git::GitContext& ctx, std::string_view branch) {
  // Without --verify, rev-parse would print the end-of-options marker back as an answer.
  return clean_output_text(
      run_tolerant(ctx, {"rev-parse", "--verify", "--quiet", "--abbrev-ref", "--symbolic-full-name",
                         "--end-of-options", std::string(branch) + "@{upstream}"}));
}

std::optional<std::string> current_branch_upstream(const git::GitContext& ctx) {
  auto branch = current_branch(ctx);
  if (!branch) return std::nullopt;
  return branch_upstream(ctx, *branch);
}

bool local_branch_exists(const git::GitContext& ctx, std::string_view name) {
  return rev_parse_verify(ctx, "refs/heads/" + std::string(name)).has_value();
}

Result<void> resolve_commit(const git::GitContext& ctx, std::string_view reference) {
  VNT_TRY_VOID(validate_git_argument(reference, "reference"));
  if (rev_parse_verify(ctx, std::string(reference) + "^{commit}")) return Ok{};
  return invalid_request_error("\"" + std::string(reference) + "\" does not resolve to a commit");
}

std::optional<std::string> remote_url(const git::GitContext& ctx, std::string_view name,
                                      bool push) {
  std::vector<std::string> args = {"remote", "get-url"};
  if (push) args.push_back("--push");
  args.push_back("--end-of-options");
  args.emplace_back(name);
  return clean_output_text(run_tolerant(ctx, args));
}

bool remote_exists(const git::GitContext& ctx, std::string_view name) {
  auto output = run_tolerant(ctx, {"remote", "get-url", "--end-of-options", std::string(name)});
  return output && clean_exit(*output);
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

std::vector<std::string> other_ref_names(const git::GitContext& ctx, std::string_view excluded) {
  auto output = detail::run_strict(ctx, {"for-each-ref", "--format=%(refname)"});
  if (!output) return {};
  std::vector<std::string> refs = ref_lines(*output);
  std::erase(refs, excluded);
  return refs;
}

std::optional<std::string> remote_ref_containing(const git::GitContext& ctx,
                                                 std::string_view commit) {
  if (commit.empty()) return std::nullopt;
  auto output = run_tolerant(ctx, {"for-each-ref", "--format=%(refname)", "refs/remotes/"});
  if (!output || !clean_exit(*output)) return std::nullopt;
  for (const std::string& ref : ref_lines(*output))
    if (is_ancestor(ctx, commit, ref)) return ref;
  return std::nullopt;
}

bool is_ancestor(const git::GitContext& ctx, std::string_view a, std::string_view b) {
  auto output = run_tolerant(
      ctx, {"merge-base", "--is-ancestor", "--end-of-options", std::string(a), std::string(b)});
  return output && clean_exit(*output);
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
