// One configuration value, where "not set" is only Git's own answer.
#include <string>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-native-adapter/cli.h"

namespace vnt::git {

Result<std::optional<std::string>> read_config_value(const GitContext& ctx, std::string_view key) {
  RunOptions options;
  // Lets exit code 1 reach the check below instead of ending the call as an error.
  options.allow_nonzero_exit = true;
  const std::vector<std::string> args = {"config", "--get", std::string(key)};
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  // Git exits with 1 for a key it does not find; a key set to an empty value exits with 0 and
  // gives an empty string, not an absent one.
  if (out.exit_code == 1) return std::optional<std::string>();
  if (out.exit_code != 0) {
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    stderr_tail(out.stderr_text));
  }
  return std::optional<std::string>(
      std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes))));
}

}  // namespace vnt::git
