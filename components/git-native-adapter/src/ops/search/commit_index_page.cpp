// The paged listing that a commit search index reads all of history from.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "parsers/commit_text.h"
#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/search.h"

namespace vnt::git::ops {

Result<std::string> commit_index_page(const GitContext& ctx, std::string_view record_marker,
                                      uint32_t count, std::optional<uint64_t> skip) {
  // Git would expand a '%' in the marker as a format placeholder, and a control character could
  // pass for the 0x1e and 0x1f bytes that frame the records.
  if (record_marker.find('%') != std::string_view::npos ||
      text::contains_control_character(record_marker))
    return invalid_request_error(
        "a listing record marker must hold no '%' and no control character");
  // Each record opens with 0x1e and the marker, then holds six fields split by 0x1f: id, author
  // name, author email, author date, subject and body. The changed file names follow the body.
  std::vector<std::string> args = {
      "log",
      "--all",
      "--name-only",
      "--format=%x1e" + std::string(record_marker) + "%H%x1f%an%x1f%ae%x1f%aI%x1f%s%x1f%b",
      "-n",
      std::to_string(count)};
  // With a count of 500 and a skip of 1000, Git passes over the 1000 newest commits and lists the
  // next 500.
  if (skip) args.push_back("--skip=" + std::to_string(*skip));
  RunOptions options;
  options.buffered_output = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  return std::move(out.stdout_bytes);
}

Result<uint64_t> count_all_commits(const GitContext& ctx) {
  const std::vector<std::string> args = {"rev-list", "--count", "--all"};
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  const std::string text = detail::trimmed_output(out);
  const std::optional<uint64_t> count = text::parse_unsigned<uint64_t>(text);
  // Output that is not a plain unsigned number becomes an error that quotes it, never a count of
  // zero.
  if (!count)
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    "unexpected count \"" + text + "\"");
  return *count;
}

}  // namespace vnt::git::ops
