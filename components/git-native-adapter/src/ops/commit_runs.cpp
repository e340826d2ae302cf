/*
 * Runs Git and turns its output into the values the history operations share. Output is decoded as
 * lossy UTF-8 before it is trimmed or parsed, so an odd byte in a commit message is replaced
 * rather than rejected.
 */
#include "commit_runs.h"

#include "vantorel/base/text.h"

namespace vnt::git::detail {

Result<std::optional<std::string>> head_commit(const GitContext& ctx) {
  // The unchecked run hands a non-zero exit back as data for the test below; VNT_TRY returns early
  // just for a run that failed as a whole.
  VNT_TRY(GitOutput probe, run_git_unchecked(ctx, {"rev-parse", "--verify", "HEAD"}));
  if (probe.exit_code != 0) return std::optional<std::string>();
  const std::string text = lossy_utf8_string(probe.stdout_bytes);
  return std::optional<std::string>(text::trim_unicode_whitespace(text));
}

std::string commit_format_argument() { return "--format=" + std::string(COMMIT_RECORD_FORMAT); }

Result<std::vector<CommitSummary>> run_commit_listing(const GitContext& ctx,
                                                      const std::vector<std::string>& args,
                                                      const RunOptions& options) {
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  return parse_commit_records(lossy_utf8_string(out.stdout_bytes));
}

ChangedFile to_changed_file(DiffstatEntry entry, bool counted) {
  ChangedFile file;
  file.path = std::move(entry.path);
  file.old_path = std::move(entry.old_path);
  file.additions = entry.additions.value_or(0);
  file.deletions = entry.deletions.value_or(0);
  // With counted set, an entry without an addition count becomes 0 additions and binary, while a
  // real count of 0 stays non-binary.
  if (counted && !entry.additions) file.is_binary = true;
  return file;
}

}  // namespace vnt::git::detail
