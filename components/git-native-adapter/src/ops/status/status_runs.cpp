#include <string>
#include <vector>

#include "cli/cli.h"
#include "stage_records.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git::ops {

Result<GitOutput> status_porcelain_v2(const GitContext& ctx, bool with_branch) {
  std::vector<std::string> args = {"status", "--porcelain=v2"};
  if (with_branch) args.push_back("--branch");
  args.insert(args.end(), {"--untracked-files=all", "-z"});
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  return run_git(ctx, args, options);
}

}  // namespace vnt::git::ops

namespace vnt::git {

std::string_view porcelain_records_without_branch(std::string_view output) {
  // Git prints its "# branch." headers, each ended by NUL, before every record.
  constexpr std::string_view kHeader = "# branch.";
  while (output.starts_with(kHeader)) {
    const std::size_t end = output.find('\0');
    if (end == std::string_view::npos) return {};
    output.remove_prefix(end + 1);
  }
  return output;
}

}  // namespace vnt::git

namespace vnt::git::ops {

Result<PorcelainStatusAnswer> porcelain_status_answer(const GitContext& ctx) {
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.allow_nonzero_exit = true;
  // Untracked files one by one, as the repository status lists them, never Git's collapsed
  // folder ("?? u/" for a folder of 50,000).
  VNT_TRY(GitOutput out,
          run_git(ctx, {"status", "--porcelain=v2", "--untracked-files=all", "-z"}, options));
  PorcelainStatusAnswer answer;
  if (out.exit_code == 0)
    answer.records = std::move(out.stdout_bytes);
  else
    answer.refusal = std::move(out.stderr_text);
  return answer;
}

Result<std::optional<InProgressKind>> read_worktree_status(const GitContext& ctx) {
  VNT_TRY(std::filesystem::path git_dir, resolve_git_dir(ctx));
  if (auto marker = detect_operation_marker(git_dir)) return marker;
  // Unmerged entries live in the index alone: a whole status would also examine every file of
  // the working tree, which on a large tree costs far more than the answer needs.
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  VNT_TRY(GitOutput out, run_git(ctx, {"ls-files", "--unmerged", "-z"}, options));
  if (!out.stdout_bytes.empty()) return std::optional<InProgressKind>(InProgressKind::Apply);
  return std::optional<InProgressKind>();
}

namespace {

Result<GitOutput> unmerged_listing(const GitContext& ctx) {
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.literal_pathspecs = true;
  return run_git(ctx, {"ls-files", "--unmerged", "-z"}, options);
}

}  // namespace

Result<std::vector<std::string>> unmerged_paths(const GitContext& ctx) {
  VNT_TRY(GitOutput out, unmerged_listing(ctx));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "unmerged paths"));
  // One record per stage, the stages of a path together.
  std::vector<std::string> paths;
  for (const StageRecord& record : records)
    if (paths.empty() || paths.back() != record.path) paths.emplace_back(record.path);
  return paths;
}

Result<uint32_t> unmerged_entry_count(const GitContext& ctx) {
  VNT_TRY(GitOutput out, unmerged_listing(ctx));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "unmerged entries"));
  return static_cast<uint32_t>(records.size());
}

}  // namespace vnt::git::ops
