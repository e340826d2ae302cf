// Steps of stage, unstage and discard: whole paths, or the reviewed lines of one file
// applied as a patch through Git's standard input.
#include <string>

#include "families/working_tree/working_tree.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

// "{command…} -- {paths…}", the paths taken literally.
CommandStep path_step(std::vector<std::string> args, const std::vector<std::string>& paths,
                      std::string label, CancellationBehavior cancellation) {
  // Ends the options, so a path such as "-n" is read as a file name. It has to go in before the
  // first path is pushed.
  args.push_back("--");
  CommandStep step = CommandStep::from_args(std::move(args), std::move(label));
  for (const std::string& path : paths) step.push_path(path);
  step.cancellation = cancellation;
  // Without this Git would expand wildcards, and a file really named "*.txt" would match every
  // .txt file.
  step.literal_pathspecs = true;
  return step;
}

// The one patch-apply step of a selection, or nothing when there is no selection.
Result<std::optional<CommandStep>> selection_step(const git::GitContext& ctx,
                                                  const ParameterMap& parameters,
                                                  git::PartialChangeMode mode, std::string label) {
  VNT_TRY(auto request, partial_diff_param(parameters));
  // A successful but empty result tells the callers to go on with whole paths, and keeps that case
  // apart from a failed request.
  if (!request) return std::optional<CommandStep>();
  VNT_TRY(auto patch, git::ops::prepare_partial_change(ctx, *request, mode));
  return std::optional<CommandStep>(
      CommandStep::partial_apply(mode, std::move(patch.patch), std::move(label)));
}

}  // namespace

Result<std::vector<CommandStep>> index_steps(const git::GitContext& ctx, OperationType type,
                                             const ParameterMap& parameters) {
  // Any type other than Stage is handled as unstage, so callers must pass only these two.
  const bool stage = type == OperationType::Stage;
  VNT_TRY(auto partial,
          selection_step(ctx, parameters,
                         stage ? git::PartialChangeMode::Stage : git::PartialChangeMode::Unstage,
                         stage ? "partial-stage" : "partial-unstage"));
  // A selection takes precedence: the path list is not even parsed when one is present.
  if (partial) return std::vector<CommandStep>{std::move(*partial)};
  VNT_TRY(auto paths, gitops::parse_paths_parameter(parameters));
  if (stage)
    return std::vector<CommandStep>{
        path_step({"add"}, paths, "stage", CancellationBehavior::SafeBeforeStart)};
  // A reset with paths copies their HEAD entries into the index and moves neither the branch nor
  // the files on disk.
  return std::vector<CommandStep>{
      path_step({"reset", "-q", "HEAD"}, paths, "unstage", CancellationBehavior::SafeBeforeStart)};
}

Result<std::vector<CommandStep>> discard_steps(const git::GitContext& ctx,
                                               const ParameterMap& parameters) {
  VNT_TRY(auto partial,
          selection_step(ctx, parameters, git::PartialChangeMode::Discard, "partial-discard"));
  if (partial) return std::vector<CommandStep>{std::move(*partial)};
  VNT_TRY(auto paths, gitops::parse_paths_parameter(parameters));
  // Each command handles only its own group: restore fails on a path Git does not know, and clean
  // leaves tracked files alone.
  const TrackedSplit split = split_tracked_paths(ctx, paths);
  const bool include_staged = gitops::param_flag(parameters, "includeStaged");

  std::vector<CommandStep> steps;
  if (!split.tracked.empty()) {
    std::vector<std::string> restore = {"restore"};
    // By default restore takes content from the index. These options give "restore --source=HEAD
    // --staged --worktree -- paths", which rewrites both index and files from HEAD.
    if (include_staged) restore.insert(restore.end(), {"--source=HEAD", "--staged"});
    restore.push_back("--worktree");
    steps.push_back(path_step(std::move(restore), split.tracked, "discard",
                              CancellationBehavior::NonCancellable));
  }
  // The -d lets clean remove untracked folders; without -x, ignored files stay, in line with the
  // WithoutIgnored scope the plan asks about.
  if (!split.untracked.empty())
    steps.push_back(path_step({"clean", "-f", "-d"}, split.untracked, "discard-untracked",
                              CancellationBehavior::NonCancellable));
  return steps;
}

}  // namespace vnt::orchestrator::commands
