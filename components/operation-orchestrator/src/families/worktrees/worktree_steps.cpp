// Steps of linked worktrees, submodules, Git LFS content and repository maintenance with
// the sparse-checkout edit.
#include <filesystem>
#include <string>

#include "families/worktrees/worktrees.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

// Turns the parameters of worktree, submodule, Git LFS, maintenance and sparse-checkout requests
// into Git argument lists wrapped as CommandStep values. Input is checked before a step is built,
// so a refused parameter yields an error and no partial list. Folder and path readers are shared
// with the planning and checking code, which keeps all of them on the same bytes. Worktree folders
// are also marked by their position in the argument list, so adding or moving an argument means
// updating that position.
constexpr std::size_t kMaxLockReasonChars = 512;

// Used for remove, lock and unlock. Creation makes the same two calls itself with the branch
// lookup between them, so there a missing branch is reported before an invalid path.
Result<std::string> worktree_path_param(const ParameterMap& parameters) {
  VNT_TRY(auto path, worktree_folder_param(parameters));
  VNT_TRY_VOID(validate_worktree_path(path));
  return path;
}

// One step of `args` with the worktree's folder marked as a path at `position`.
std::vector<CommandStep> worktree_step(std::vector<std::string> args, std::size_t position,
                                       std::string label, CancellationBehavior cancellation) {
  auto steps = one_step(std::move(args), std::move(label), cancellation);
  // The position is the zero-based index in args, counted without the "git" program name.
  steps.front().path_arguments.push_back(position);
  return steps;
}

// The value trimmed, or `fallback` when absent or blank.
std::string trimmed_or(const ParameterMap& parameters, std::string_view key,
                       std::string_view fallback) {
  return gitops::param_optional(parameters, key).value_or(std::string(fallback));
}

}  // namespace

Result<std::string> worktree_folder_param(const ParameterMap& parameters) {
  VNT_TRY(auto path, gitops::param_path(parameters, "path", "rawPath"));
  if (!path) return invalid_request_error("parameter \"path\" is required");
  return std::move(*path);
}

Result<std::optional<std::string>> submodule_path_param(const ParameterMap& parameters) {
  return gitops::param_path(parameters, "path", "rawPath");
}

Result<void> validate_worktree_path(std::string_view path) {
  VNT_TRY_VOID(gitops::validate_git_argument(path, "worktree path"));
  const std::filesystem::path fs_path(path);
  // Being absolute ties the folder to no current directory, and the root itself is excluded:
  // "/srv/wt" passes, "wt" and "/" are refused.
  if (!fs_path.is_absolute() || fs_path == fs_path.root_path())
    return invalid_request_error("worktree path must be a non-root absolute filesystem path");
  return Ok{};
}

Result<std::vector<std::string>> sparse_paths_param(const ParameterMap& parameters) {
  VNT_TRY(auto text, gitops::param_required(parameters, "sparsePaths"));
  const std::vector<std::string> pieces = split_comma_list(text);
  // A value made only of separators, such as ",", is present but leaves no pieces, and must not
  // reach Git as an empty sparse set.
  if (pieces.empty()) return invalid_request_error("at least one path is required");
  return gitops::normalize_repo_paths(pieces);
}

Result<std::vector<CommandStep>> worktree_steps(const git::GitContext& ctx, OperationType type,
                                                const ParameterMap& parameters) {
  // Handled first because a prune has no folder; the path lookup further down would refuse it.
  if (type == OperationType::WorktreePrune)
    return one_step({"worktree", "prune"}, "worktree-prune", CancellationBehavior::NonCancellable);
  if (type == OperationType::WorktreeCreate) {
    VNT_TRY(auto path, worktree_folder_param(parameters));
    VNT_TRY(auto branch, gitops::param_required(parameters, "branch"));
    VNT_TRY_VOID(validate_worktree_path(path));
    VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch));
    if (!gitops::param_flag(parameters, "createBranch"))
      return worktree_step({"worktree", "add", path, branch}, 2, "worktree-create",
                           CancellationBehavior::NonCancellable);
    const std::string start = trimmed_or(parameters, "startPoint", "HEAD");
    // Only success matters here: the resolved commit is dropped and Git receives the start text as
    // given.
    VNT_TRY_VOID(gitops::resolve_commit(ctx, start));
    // Index 4 is the folder: worktree 0, add 1, -b 2, branch 3, path 4, start 5. Without a new
    // branch the folder is at index 2.
    return worktree_step({"worktree", "add", "-b", branch, path, start}, 4, "worktree-create",
                         CancellationBehavior::NonCancellable);
  }

  VNT_TRY(auto path, worktree_path_param(parameters));
  if (type == OperationType::WorktreeRemove) {
    std::vector<std::string> argv = {"worktree", "remove"};
    if (gitops::param_flag(parameters, "force")) argv.push_back("--force");
    argv.push_back(path);
    // Taken from the finished list because the optional flag shifts it: 2 without "--force", 3
    // with it.
    const std::size_t position = argv.size() - 1;
    return worktree_step(std::move(argv), position, "worktree-remove",
                         CancellationBehavior::NonCancellable);
  }
  if (type == OperationType::WorktreeUnlock)
    return worktree_step({"worktree", "unlock", path}, 2, "worktree-unlock",
                         CancellationBehavior::SafeBeforeStart);
  // Every type not handled above ends here, so a new worktree type needs its own branch before
  // this point.
  std::vector<std::string> argv = {"worktree", "lock"};
  if (auto reason = gitops::param_optional(parameters, "reason")) {
    // A reason of exactly 512 characters is accepted and 513 is refused. The number is repeated in
    // the message and must change with the constant.
    if (text::char_count(*reason) > kMaxLockReasonChars || text::contains_control_character(*reason))
      return invalid_request_error("worktree lock reason must be at most 512 printable characters");
    argv.insert(argv.end(), {"--reason", *reason});
  }
  // The folder goes last, after the optional reason, so its index is 2 without a reason and 4 with
  // one.
  argv.push_back(path);
  const std::size_t position = argv.size() - 1;
  return worktree_step(std::move(argv), position, "worktree-lock",
                       CancellationBehavior::SafeBeforeStart);
}

Result<std::vector<CommandStep>> submodule_steps(const git::GitContext& ctx,
                                                 const ParameterMap& parameters) {
  const std::string action = trimmed_or(parameters, "action", "update-init");
  VNT_TRY(const std::optional<std::string> path, submodule_path_param(parameters));
  // Serves as a check only: the normalised result is discarded and the path is passed on as it was
  // read.
  if (path) VNT_TRY_VOID(git::normalize_repo_relative_path(*path));
  const bool recursive = gitops::param_flag(parameters, "recursive");

  std::vector<std::string> argv = {"submodule"};
  if (action == "update-init") {
    // Initialising and updating fetches from the submodules' remotes: the same gate as a
    // fetch, so the repository's configuration cannot make Git run a program.
    VNT_TRY_VOID(git::ops::read_remote_config(ctx, std::nullopt));
    argv.insert(argv.end(), {"update", "--init"});
    if (recursive) argv.push_back("--recursive");
  } else if (action == "sync") {
    argv.push_back("sync");
    if (recursive) argv.push_back("--recursive");
  } else if (action == "deinit") {
    // The -f flag lets Git remove a submodule worktree that has local changes, so the clean
    // precondition in plan_submodule is the guard against losing them. "recursive" has no effect
    // on this action.
    argv.insert(argv.end(), {"deinit", "-f"});
  } else {
    return invalid_request_error("unknown submodule action \"" + action + "\"");
  }
  // The separator must be the last argument before the path is pushed onto the built step, so that
  // a path starting with "-" is not read as an option.
  if (path) argv.push_back("--");
  auto steps = one_step(std::move(argv), "submodule-update", CancellationBehavior::SafeBeforeStart);
  if (path) steps.front().push_path(*path);
  return steps;
}

Result<std::vector<CommandStep>> lfs_steps(const git::GitContext& ctx) {
  // Fetching contacts the configured remote, so a refused configuration stops here before any step
  // exists.
  VNT_TRY_VOID(git::ops::read_remote_config(ctx, std::nullopt));
  const struct {
    std::vector<std::string> argv;
    const char* label;
  } table[] = {
      {{"lfs", "install", "--local"}, "lfs-install-local"},
      {{"lfs", "pull"}, "lfs-fetch"},
      {{"lfs", "fsck", "--objects"}, "lfs-verify-objects"},
      {{"lfs", "checkout", "--", "."}, "lfs-checkout"},
  };
  std::vector<CommandStep> steps;
  // The table order is the execution order: the local filter is installed before content is
  // pulled, and objects are verified before the final checkout writes files.
  for (const auto& row : table) {
    CommandStep step = CommandStep::from_args(row.argv, row.label);
    step.cancellation = CancellationBehavior::NonCancellable;
    steps.push_back(std::move(step));
  }
  return steps;
}

Result<std::vector<CommandStep>> maintenance_steps(const ParameterMap& parameters) {
  if (auto task = gitops::param_optional(parameters, "task")) {
    // Only listed names are joined into the argument, so request text cannot select another task.
    // "worktree-prune" is mapped to its own Git command below.
    if (*task == "commit-graph" || *task == "pack-refs")
      return one_step({"maintenance", "run", "--task=" + *task}, "maintenance",
                      CancellationBehavior::SafeBeforeStart);
    if (*task == "worktree-prune")
      return one_step({"worktree", "prune"}, "maintenance", CancellationBehavior::SafeBeforeStart);
    return invalid_request_error("maintenance task \"" + *task +
                                 "\" is not on the allowlist (commit-graph, pack-refs, "
                                 "worktree-prune)");
  }
  VNT_TRY(auto paths, sparse_paths_param(parameters));
  // The "--" ends option parsing, so a sparse path that begins with a dash stays a path.
  std::vector<std::string> argv = {"sparse-checkout", "set", "--"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return one_step(std::move(argv), "sparse-edit", CancellationBehavior::SafeBeforeStart);
}

}  // namespace vnt::orchestrator::commands
