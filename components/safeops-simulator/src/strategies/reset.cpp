// Reset in a sandbox (the files it would overwrite), and discard and restore, which only ask
// the repository how much unstaged change the paths hold.
#include <algorithm>

#include "runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

namespace gitops = orchestrator::gitops;

}  // namespace

Result<OperationPreview> rehearse_reset(const RehearsalRequest& request, bool keep) {
  const std::string target =
      gitops::param_optional(request.parameters, "target").value_or("HEAD");
  const std::string mode = gitops::param_optional(request.parameters, "mode").value_or("mixed");
  VNT_TRY_VOID(gitops::validate_git_argument(target, "reference"));
  OperationPreview preview = copy_preview(request);
  const git::GitContext repo = repository_of(request);
  VNT_TRY(SandboxWorktree made, create_sandbox_worktree(repo, request.scratch_dir, keep));
  SandboxGuard guard(std::move(made), repo);
  const SandboxWorktree& sandbox = guard.sandbox();

  // Listed while the sandbox's HEAD is still the repository's, so "HEAD~1" means its parent.
  VNT_TRY(const git::GitOutput diff,
          git::ops::run_sandboxed(sandbox.git, {"diff", "--name-only", "-z", "HEAD", target},
                                  git::checked_sandbox_run()));
  std::vector<std::string> changed = git::parse_nul_paths(diff.stdout_bytes);
  // Shown in their byte forms, as every preview's paths.
  for (std::string& path : changed) path = path_byte_form(path);
  VNT_TRY_VOID(git::ops::run_sandboxed(sandbox.git, {"reset", "--" + mode, target},
                                       git::checked_sandbox_run()));
  const std::optional<std::string> kept =
      sandbox.keep_for_debug ? std::optional(kept_sandbox_text(sandbox)) : std::nullopt;
  guard.release();

  for (std::string& path : changed)
    if (std::find(preview.files_overwritten.begin(), preview.files_overwritten.end(), path) ==
        preview.files_overwritten.end())
      preview.files_overwritten.push_back(std::move(path));
  std::sort(preview.files_overwritten.begin(), preview.files_overwritten.end());
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  VNT_TRY(preview.exact_commands, exact_commands(request));
  if (kept) preview.simulation_limitations = kept;
  return preview;
}

Result<OperationPreview> rehearse_discard(const RehearsalRequest& request) {
  OperationPreview preview = copy_preview(request);
  VNT_TRY(const auto paths, gitops::parse_paths_parameter(request.parameters));
  // In the person's own repository: without the option Git would refresh and rewrite its
  // index for files touched but unchanged, which the counts leave out anyway.
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "diff", "--shortstat",
                                   "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  // The paths are file names, never patterns.
  VNT_TRY(const git::GitOutput out,
          git::ops::run_sandboxed(repository_of(request), args, git::SandboxRun{{}, true, true}));
  const std::string stats(
      text::trim_unicode_whitespace(git::lossy_utf8_string(out.stdout_bytes)));
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  if (!stats.empty())
    preview.working_tree_implication =
        stats + ": captured in the checkpoint before anything is discarded.";
  VNT_TRY(preview.exact_commands, exact_commands(request));
  return preview;
}

}  // namespace vnt::safeops_simulator
