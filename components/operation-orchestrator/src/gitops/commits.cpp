// Probes of commits, ranges and counts.
#include <limits>
#include <string>

#include "gitops/runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

using detail::run_tolerant;

uint64_t read_decimal_count(std::string_view text, uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

uint32_t count_revisions(const git::GitContext& ctx, std::string_view range) {
  auto output = run_tolerant(ctx, {"rev-list", "--count", "--end-of-options", std::string(range)});
  if (!output) return 0;
  return static_cast<uint32_t>(
      read_decimal_count(detail::output_text(*output), std::numeric_limits<uint32_t>::max()));
}

std::pair<uint32_t, uint32_t> ahead_behind(const git::GitContext& ctx, std::string_view upstream) {
  const std::string name(upstream);
  return {count_revisions(ctx, name + "..HEAD"), count_revisions(ctx, "HEAD.." + name)};
}

std::vector<CommitLine> commits_in_range(const git::GitContext& ctx, std::string_view base,
                                         std::string_view tip, std::size_t limit) {
  auto output = run_tolerant(ctx, {"log", "--format=%H%x1f%s", "--reverse", "--end-of-options",
                                   std::string(base) + ".." + std::string(tip)});
  if (!output) return {};
  return detail::commit_lines(output->stdout_bytes, limit);
}

Result<UnreachableSample> unreachable_commits(const git::GitContext& ctx, std::string_view tip,
                                              const std::vector<std::string>& refs,
                                              const std::vector<std::string>& extra) {
  // Every argument after "--end-of-options" would be read as a revision, "--not" too, so
  // these lists go without it; their refs and ids come from Git.
  auto with_exclusions = [&](std::vector<std::string> args) {
    args.emplace_back(tip);
    args.emplace_back("--not");
    args.insert(args.end(), refs.begin(), refs.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // A failed count would read as nothing lost.
  VNT_TRY(git::GitOutput count, git::run_git_checked(ctx, with_exclusions({"rev-list", "--count"})));
  VNT_TRY(git::GitOutput list, git::run_git_checked(
                                   ctx, with_exclusions({"log", "--format=%H%x1f%s", "-n", "10"})));
  UnreachableSample sample;
  sample.total =
      read_decimal_count(detail::output_text(count), std::numeric_limits<uint64_t>::max());
  sample.commits = detail::commit_lines(list.stdout_bytes, 10);
  return sample;
}

Result<std::vector<std::string>> read_commit_parents(const git::GitContext& ctx,
                                                     std::string_view commit) {
  VNT_TRY_VOID(validate_git_argument(commit, "commit id"));
  VNT_TRY(auto output, git::run_git_checked(ctx, {"rev-list", "--parents", "-n", "1",
                                                  "--end-of-options", std::string(commit)}));
  const std::string text = git::lossy_utf8_string(output.stdout_bytes);
  std::vector<std::string> pieces = detail::split_at_whitespace(text);
  if (pieces.empty())
    return git_operation_error("commit basis",
                               "Git did not return the commit while reading its parent set.");
  if (!is_full_object_id(pieces.front()))
    return git_operation_error("commit basis",
                               "Git returned an invalid commit object id while reading parents.");
  pieces.erase(pieces.begin());
  for (const std::string& parent : pieces)
    if (!is_full_object_id(parent))
      return git_operation_error("commit basis", "Git returned an invalid parent object id.");
  return pieces;
}

bool commit_has_signature(const git::GitContext& ctx, std::string_view commit) {
  if (!validate_git_argument(commit, "commit id")) return false;
  auto output = run_tolerant(ctx, {"cat-file", "-p", "--end-of-options", std::string(commit)});
  if (!output || !detail::clean_exit(*output)) return false;
  const std::string text = git::lossy_utf8_string(output->stdout_bytes);
  for (std::string_view line : text::split_lines(text))
    if (line.starts_with("gpgsig ")) return true;
  return false;
}

}  // namespace vnt::orchestrator::gitops
