// Steps of reset, restore and clean, which rewind or clean the working state.
#include <string>

#include "families/working_tree/working_tree.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
// Turns the parameters of reset, restore and clean into a single Git command each, all marked as
// not cancellable. Reset checks its mode and target before building the step, restore appends its
// paths after the separator, and clean takes no paths at all.
Result<std::vector<CommandStep>> reset_steps(const git::GitContext& ctx,
                                             const ParameterMap& parameters) {
  const std::string mode = gitops::param_optional(parameters, "mode").value_or("mixed");
  // The mode becomes part of an option, so only these three words may reach the command line; a
  // missing mode has already become "mixed".
  if (mode != "soft" && mode != "mixed" && mode != "hard")
    return invalid_request_error("mode must be soft, mixed or hard");
  const std::string target = gitops::param_optional(parameters, "target").value_or("HEAD");
  VNT_TRY_VOID(gitops::resolve_commit(ctx, target));
  return one_step({"reset", "--" + mode, target}, "reset", CancellationBehavior::NonCancellable);
}

Result<std::vector<CommandStep>> restore_steps(const ParameterMap& parameters) {
  VNT_TRY(auto paths, gitops::parse_paths_parameter(parameters));
  std::vector<std::string> argv = {"restore"};
  // With --staged, restore reads from HEAD by default, so no explicit source is needed; without it
  // the content comes from the index.
  if (gitops::param_flag(parameters, "staged")) argv.push_back("--staged");
  argv.insert(argv.end(), {"--worktree", "--"});
  auto steps = one_step(std::move(argv), "restore", CancellationBehavior::NonCancellable);
  for (const std::string& path : paths) steps.front().push_path(path);
  // The paths are file names: a "*" stands only for itself.
  steps.front().literal_pathspecs = true;
  return steps;
}

Result<std::vector<CommandStep>> clean_steps(const ParameterMap& parameters) {
  std::vector<std::string> argv = {"clean", "-f", "-d"};
  if (gitops::param_flag(parameters, "includeIgnored")) argv.push_back("-x");
  return one_step(std::move(argv), "clean", CancellationBehavior::NonCancellable);
}

}  // namespace vnt::orchestrator::commands
