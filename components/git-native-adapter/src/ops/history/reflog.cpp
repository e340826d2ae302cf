#include <algorithm>

#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {
namespace {

// Whether a failed reflog read means there is nothing to show: HEAD has no commit yet, or
// HEAD keeps no reflog. Anything else, including these questions failing, is not known to
// be empty.
Result<bool> nothing_has_moved(const GitContext& ctx) {
  VNT_TRY(GitOutput head, run_git_unchecked(ctx, {"rev-parse", "--verify", "--quiet", "HEAD"}));
  if (head.exit_code == 1) return true;
  if (head.exit_code != 0) return false;
  VNT_TRY(GitOutput log, run_git_unchecked(ctx, {"reflog", "exists", "HEAD"}));
  return log.exit_code == 1;
}

// Every pin of a read, with the exit returned for the caller to read.
RunOptions allowing_exit() {
  RunOptions options = pinned_read_options();
  options.allow_nonzero_exit = true;
  return options;
}

}  // namespace

Result<std::vector<ReflogEntry>> reflog(const GitContext& ctx, uint32_t limit) {
  const uint32_t count = std::clamp<uint32_t>(limit, 1, kReflogMaxEntries);
  const std::vector<std::string> args{"reflog", "show", "--date=iso-strict",
                                      "--format=" + std::string(kReflogRecordFormat),
                                      "-n", std::to_string(count), "HEAD", "--"};
  VNT_TRY(GitOutput out, run_git_unchecked(ctx, args));
  std::vector<ReflogEntry> entries;
  // A recovery view must never show "nothing happened" for a reflog it could not read.
  if (out.exit_code != 0) {
    VNT_TRY(bool empty, nothing_has_moved(ctx));
    if (empty) return entries;
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    stderr_tail(out.stderr_text));
  }

  const std::string text = lossy_utf8_string(out.stdout_bytes);
  std::string_view rest = text;
  while (true) {
    const std::size_t cut = rest.find('\x1e');
    if (auto entry = parse_reflog_record(rest.substr(0, cut))) entries.push_back(std::move(*entry));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return entries;
}

Result<std::vector<ReflogSighting>> head_reflog_sightings(const GitContext& ctx, uint32_t limit) {
  const std::vector<std::string> args{"reflog", std::string(kReflogSightingFormat), "-n",
                                      std::to_string(limit)};
  VNT_TRY(GitOutput out, run_git(ctx, args, allowing_exit()));
  if (out.exit_code != 0) {
    VNT_TRY(bool empty, nothing_has_moved(ctx));
    if (empty) return std::vector<ReflogSighting>();
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    stderr_tail(out.stderr_text));
  }
  return parse_reflog_sightings(lossy_utf8_string(out.stdout_bytes));
}

Result<std::vector<ReflogSighting>> stash_reflog_sightings(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"stash", "list", std::string(kReflogSightingFormat)},
                                 pinned_read_options()));
  return parse_reflog_sightings(lossy_utf8_string(out.stdout_bytes));
}

}  // namespace vnt::git::ops
