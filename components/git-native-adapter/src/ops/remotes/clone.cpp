/*
 * Checks the URL, turns the clone options into one git clone command line and runs it with
 * progress, cancellation and the network deadline.
 */
#include "vantorel/git-native-adapter/clone.h"

#include "cli/cli.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git::ops {

Result<void> clone(const GitContext& ctx, std::string_view url, std::string_view destination,
                   const CloneOptions& options, const std::atomic<bool>* cancel,
                   const ProgressCallback& on_progress) {
  VNT_TRY_VOID(validate_clone_url(url));

  std::vector<std::string> args;
  // Git refuses file:// transports for submodules and some clones unless told otherwise.
  if (local_clone_source_allowed(url)) args.insert(args.end(), {"-c", "protocol.file.allow=always"});
  // The -c setting above has to come before the subcommand, where Git reads it for this run only.
  args.insert(args.end(), {"clone", "--progress"});
  if (options.depth) args.insert(args.end(), {"--depth", std::to_string(*options.depth)});
  if (options.partial) args.emplace_back("--filter=blob:none");
  if (options.sparse) args.emplace_back("--sparse");
  if (options.submodules) args.emplace_back("--recurse-submodules");
  // After "--" Git takes the URL and destination as operands, even with a leading dash.
  args.insert(args.end(), {"--", std::string(url), std::string(destination)});

  EnvPairs env;
  // With this set, Git LFS leaves pointer files in the checkout and downloads no contents.
  if (!options.lfs) env.emplace_back("GIT_LFS_SKIP_SMUDGE", "1");
  VNT_TRY_VOID(run_git_streaming(ctx, args, kNetworkDeadline, env, cancel, on_progress));
  return {};
}

}  // namespace vnt::git::ops
