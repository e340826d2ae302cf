// Probes of commits, ranges and counts.
#include <limits>
#include <string>

#include "gitops/runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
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

Result<uint32_t> count_revisions(const git::GitContext& ctx, std::string_view range) {
  VNT_TRY(
      const git::GitOutput output,
      git::run_git_checked(ctx, {"rev-list", "--count", "--end-of-options", std::string(range)}));
  return static_cast<uint32_t>(
      read_decimal_count(detail::output_text(output), std::numeric_limits<uint32_t>::max()));
}

Result<std::pair<uint32_t, uint32_t>> ahead_behind(const git::GitContext& ctx,
                                                   std::string_view upstream) {
  return ahead_behind_of(ctx, "HEAD", true, upstream);
}

Result<std::pair<uint32_t, uint32_t>> ahead_behind_of(const git::GitContext& ctx,
                                                      std::string_view local, bool local_is_born,
                                                      std::string_view upstream) {
  const std::string theirs(upstream);
  if (!local_is_born) {
    VNT_TRY(const uint32_t behind, count_revisions(ctx, theirs));
    return std::pair<uint32_t, uint32_t>{0, behind};
  }
  const std::string ours(local);
  VNT_TRY(const uint32_t ahead, count_revisions(ctx, theirs + ".." + ours));
  VNT_TRY(const uint32_t behind, count_revisions(ctx, ours + ".." + theirs));
  return std::pair{ahead, behind};
}

Result<std::vector<CommitLine>> commits_in_range(const git::GitContext& ctx, std::string_view base,
                                                 std::string_view tip, std::size_t limit) {
  const std::vector<std::string> args = {"log", "--format=%H%x1f%s", "--reverse",
                                         "--end-of-options",
                                         std::string(base) + ".." + std::string(tip)};
  // Git cannot stop a reversed listing early, so the lines past the limit are drained and
  // dropped here instead of counting against the output cap.
  std::string kept;
  std::size_t lines = 0;
  bool overflowed = false;
  git::RunOptions options;
  options.buffered_output = true;
  options.on_stdout = [&](std::string_view bytes) {
    while (!bytes.empty() && lines < limit) {
      const std::size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end == std::string_view::npos ? end : end + 1);
      if (kept.size() + piece.size() > git::kOutputCap) {
        overflowed = true;
        return;
      }
      kept.append(piece);
      if (end == std::string_view::npos) return;
      ++lines;
      bytes.remove_prefix(end + 1);
    }
  };
  VNT_TRY_VOID(git::run_git(ctx, args, options));
  if (overflowed) return git_output_cap_error(git::command_display_text(args), git::kOutputCap);
  return detail::commit_lines(kept, limit);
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
