// The one way another component runs a write.
#include "vantorel/git-native-adapter/write.h"

#include "cli/answers.h"
#include "cli/cli.h"

namespace vnt::git::ops {

Result<GitOutput> run_write(const GitContext& ctx, const std::vector<std::string>& args,
                            const WriteRun& run) {
  RunOptions options;
  options.env = run.env;
  options.deadline = run.deadline;
  options.cap = run.cap;
  options.allow_nonzero_exit = !run.checked;
  options.literal_pathspecs = run.literal_pathspecs;
  options.buffered_output = run.buffered_output;
  options.pin_signature_programs = run.pin_signature_programs;
  options.pin_repository_programs = run.pin_repository_programs;
  if (!run.input) return run_git(ctx, args, options);
  VNT_TRY(GitOutput out, run_git_with_stdin(ctx, args, *run.input, options));
  // The input runner always hands back the exit code; a checked write makes it the error.
  if (run.checked && out.exit_code != 0)
    return detail::unanswered_exit_error(args, out);
  return out;
}

}  // namespace vnt::git::ops
