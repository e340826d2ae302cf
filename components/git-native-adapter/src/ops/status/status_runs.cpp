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

Result<std::vector<std::string>> unmerged_paths(const GitContext& ctx) {
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"ls-files", "--unmerged", "-z"}, options));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "unmerged paths"));
  // One record per stage, the stages of a path together.
  std::vector<std::string> paths;
  for (const StageRecord& record : records)
    if (paths.empty() || paths.back() != record.path) paths.emplace_back(record.path);
  return paths;
}

}  // namespace vnt::git::ops
