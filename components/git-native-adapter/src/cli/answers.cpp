// Runs whose one non-zero exit is Git's own "no such thing"; every other failure stays one.
#include "cli/answers.h"

#include <string>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/config.h"

namespace vnt::git {

namespace detail {

std::string trimmed_output(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
}

VntError unanswered_exit_error(const std::vector<std::string>& args, const GitOutput& out) {
  return git_command_failed_error(command_display_text(args), out.exit_code,
                                  stderr_tail(out.stderr_text));
}

std::string_view stderr_said(const GitOutput& out) {
  return text::trim_unicode_whitespace(out.stderr_text);
}

Result<std::optional<std::string>> answered_text(const GitContext& ctx,
                                                 const std::vector<std::string>& args,
                                                 bool (*says_absent)(const GitOutput&)) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code == 0) {
    std::string text = trimmed_output(out);
    if (text.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
  }
  if (out.stdout_bytes.empty() && says_absent(out)) return std::optional<std::string>();
  return unanswered_exit_error(args, out);
}

Result<uint64_t> decimal_count(const std::vector<std::string>& args, const GitOutput& out,
                               uint64_t max) {
  const std::string text = trimmed_output(out);
  uint64_t count = 0;
  bool decimal = !text.empty() && text.size() <= 20;
  for (const char c : text) {
    if (c < '0' || c > '9') decimal = false;
    if (!decimal) break;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (count > (max - digit) / 10) decimal = false;
    if (decimal) count = count * 10 + digit;
  }
  if (!decimal)
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    "unexpected count \"" + text + "\"");
  return count;
}

}  // namespace detail

Result<GitOutput> run_git_answering(const GitContext& ctx, const std::vector<std::string>& args,
                                    int answer_code, RunOptions options) {
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code != 0 && out.exit_code != answer_code) {
    return detail::unanswered_exit_error(args, out);
  }
  return out;
}

Result<std::optional<std::string>> read_config_value(const GitContext& ctx, std::string_view key) {
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"config", "--get", std::string(key)}, 1));
  if (out.exit_code == 1) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

}  // namespace vnt::git
