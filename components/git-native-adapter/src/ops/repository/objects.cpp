// Reads of single objects and of the index's knowledge of one path.
#include <charconv>
#include <system_error>

#include "cli/answers.h"
#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/git-native-adapter/objects.h"

namespace vnt::git::ops {

Result<std::optional<std::string>> show_object(const GitContext& ctx, std::string spec) {
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"show", std::move(spec)}, 128));
  if (out.exit_code != 0) return std::optional<std::string>();
  return std::optional<std::string>(std::move(out.stdout_bytes));
}

Result<std::optional<std::uint64_t>> object_size(const GitContext& ctx, const std::string& spec) {
  const std::vector<std::string> args = {"cat-file", "-s", spec};
  VNT_TRY(GitOutput out, run_git_answering(ctx, args, 128));
  if (out.exit_code != 0) return std::optional<std::uint64_t>();
  const std::string text = lossy_utf8_string(out.stdout_bytes);
  std::uint64_t size = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, size);
  if (ec != std::errc() || at == text.data() || (at != end && *at != '\n'))
    return detail::unanswered_exit_error(args, out);
  return std::optional<std::uint64_t>(size);
}

Result<bool> is_tracked_path(const GitContext& ctx, const std::string& path) {
  RunOptions options;
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out,
          run_git_answering(ctx, {"ls-files", "--error-unmatch", "--", path}, 1, options));
  return out.exit_code == 0;
}

Result<std::optional<ObjectInfo>> batch_check_object(const GitContext& ctx,
                                                     std::string_view spec) {
  const std::vector<std::string> args = {"cat-file", "--batch-check"};
  VNT_TRY(GitOutput out, run_git_with_stdin(ctx, args, std::string(spec) + "\n"));
  if (out.exit_code != 0) return detail::unanswered_exit_error(args, out);
  return parse_batch_check_line(lossy_utf8_string(out.stdout_bytes));
}

Result<bool> object_exists(const GitContext& ctx, const std::string& spec) {
  const std::vector<std::string> args = {"cat-file", "-e", spec};
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code == 0) return true;
  const bool invalid_name = out.exit_code == 128 &&
                            detail::stderr_said(out).starts_with("fatal: Not a valid object name");
  if (out.exit_code == 1 || invalid_name) return false;
  return detail::unanswered_exit_error(args, out);
}

Result<std::optional<std::string>> object_type(const GitContext& ctx,
                                               const std::string& object_id) {
  const std::vector<std::string> args = {"cat-file", "-t", object_id};
  VNT_TRY(GitOutput out, run_git_answering(ctx, args, 128));
  if (out.exit_code == 0) return std::optional<std::string>(detail::trimmed_output(out));
  const std::string said = stderr_tail(out.stderr_text);
  if (said.starts_with("fatal: git cat-file: could not get object info") ||
      said.starts_with("fatal: Not a valid object name"))
    return std::optional<std::string>();
  return detail::unanswered_exit_error(args, out);
}

}  // namespace vnt::git::ops
