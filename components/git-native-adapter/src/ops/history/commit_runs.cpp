/*
 * Runs Git listings for the history operations and turns their output into commit records and
 * changed files. Output is fed to a record stream while Git runs, and the exit code is judged only
 * afterwards. A failed run may then lead to a question about HEAD, which decides between an empty
 * list, a second listing without HEAD and an error.
 */
#include "ops/history/commit_runs.h"

#include "cli/answers.h"
#include "parsers/commit_stream.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/path_bytes.h"
#include "cli/cli.h"

namespace vnt::git::detail {

Result<std::optional<std::string>> head_commit(const GitContext& ctx) {
  // With --quiet a HEAD that names no commit is exit 1; a HEAD Git cannot read (a corrupt
  // one, no repository) dies saying why, and that is no unborn branch.
  VNT_TRY(GitOutput probe, run_git_answering(ctx, {"rev-parse", "--verify", "--quiet", "HEAD"}, 1));
  if (probe.exit_code == 1) return std::optional<std::string>();
  return std::optional<std::string>(trimmed_output(probe));
}

std::string commit_format_argument() { return "--format=" + std::string(COMMIT_RECORD_FORMAT); }

Result<std::vector<CommitSummary>> run_commit_listing(const GitContext& ctx,
                                                      const std::vector<std::string>& args,
                                                      RunOptions options, ListingRead read) {
  std::optional<std::vector<std::string>> unborn_head_args = std::move(read.unborn_head_args);
  // Copied before the output handler is set, because that handler refers to this call's stream; a
  // second run has to install its own.
  const RunOptions unborn_options = options;
  CommitRecordStream stream(read.expected, options.cap, std::move(read.followed_path));
  options.on_stdout = [&stream](std::string_view bytes) { stream.feed(bytes); };
  options.buffered_output = true;
  const bool allow_nonzero_exit = options.allow_nonzero_exit;
  // Lets the failure come back as an exit code so HEAD can be asked about; the caller's own choice
  // was saved above and still decides whether a non-zero exit is accepted.
  options.allow_nonzero_exit = options.allow_nonzero_exit || read.unborn_head_is_empty;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (stream.overflowed()) return git_output_cap_error(command_display_text(args), options.cap);
  if (out.exit_code != 0 && !allow_nonzero_exit) {
    // Asked only now, so that a page of a born HEAD is one Git run.
    VNT_TRY(auto head, head_commit(ctx));
    if (!head && unborn_head_args) {
      ListingRead others;
      // The unborn-HEAD fields keep their defaults, so the second listing cannot start a third,
      // and its failure is an error.
      others.expected = read.expected;
      return run_commit_listing(ctx, *unborn_head_args, unborn_options, std::move(others));
    }
    if (!head) return std::vector<CommitSummary>();
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    stderr_tail(out.stderr_text));
  }
  return std::move(stream).finish();
}

ChangedFile to_changed_file(DiffstatEntry entry, bool counted) {
  ChangedFile file;
  file.path = std::move(entry.path);
  file.old_path = std::move(entry.old_path);
  // Taken from the new file's path, as the entry's was moved from above.
  file.raw_path = byte_form_where_needed(file.path);
  if (file.old_path) file.raw_old_path = byte_form_where_needed(*file.old_path);
  file.additions = entry.additions.value_or(0);
  file.deletions = entry.deletions.value_or(0);
  file.change_kind = std::move(entry.change_kind);
  // Numstat gives a binary file no numbers, so an absent count marks one, while a count of 0 does
  // not.
  if (counted && !entry.additions) file.is_binary = true;
  return file;
}

}  // namespace vnt::git::detail
