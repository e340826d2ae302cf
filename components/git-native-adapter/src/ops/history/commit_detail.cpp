// One commit with the files it changed.
#include "ops/history/commit_runs.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/commit.h"

namespace vnt::git {
namespace {

// The first-parent diff of the commit: a merge lists what it brought into its branch, a
// stash what was in the working tree. Renames are found and copies are not, whatever the
// repository's "diff.renames" says, by the same rule as the commit's file diff, so that a
// file the detail lists opens as the same change.
std::vector<std::string> first_parent_show(std::string_view listing, std::string_view commit) {
  // "--" keeps a file named like the argument ("HEAD") from making it ambiguous.
  return {"show",         "--diff-merges=first-parent", std::string(kCommitRenameRule),
          std::string(listing), "-z", "--format=", std::string(commit), "--"};
}

Result<std::vector<DiffstatEntry>> run_listing(const GitContext& ctx,
                                               const std::vector<std::string>& args,
                                               bool with_counts) {
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  return with_counts ? parse_numstat_z(out.stdout_bytes) : parse_name_status_z(out.stdout_bytes);
}

// A numstat listing has no letters: the kinds come from the name-status listing of the same
// changes, entry by entry in Git's order.
std::vector<DiffstatEntry> with_kinds_of(std::vector<DiffstatEntry> counted,
                                         std::vector<DiffstatEntry>& named) {
  for (std::size_t i = 0; i < counted.size(); ++i)
    counted[i].change_kind = std::move(named[i].change_kind);
  return counted;
}

// The third parent of a stash that saved untracked files; nothing for any other commit.
Result<std::optional<std::string>> untracked_files_parent(const GitContext& ctx,
                                                          const std::vector<std::string>& parents) {
  if (parents.size() < 3) return std::optional<std::string>();
  VNT_TRY(bool untracked, is_untracked_files_commit(ctx, parents[2]));
  return untracked ? std::optional<std::string>(parents[2]) : std::nullopt;
}

}  // namespace

Result<bool> is_untracked_files_commit(const GitContext& ctx, std::string_view commit) {
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"log", "-1", "--format=%s", "--end-of-options",
                                  std::string(commit)},
                                 {}));
  const std::string subject = lossy_utf8_string(out.stdout_bytes);
  return text::trim_unicode_whitespace(subject).starts_with("untracked files on");
}

namespace ops {

Result<std::vector<DiffstatEntry>> commit_tree_changes(const GitContext& ctx,
                                                       std::string_view commit, bool with_counts) {
  return run_listing(ctx,
                     {"diff-tree", "--no-commit-id", "--root", "-r",
                      with_counts ? "--numstat" : "--name-status", "-z", "--end-of-options",
                      std::string(commit)},
                     with_counts);
}

Result<CommitDetail> show_commit(const GitContext& ctx, std::string_view commit) {
  VNT_TRY_VOID(validate_commit_argument(commit));
  VNT_TRY(auto records, detail::run_commit_listing(ctx, {"log", "-1", "--decorate=full",
                                                         detail::commit_format_argument(),
                                                         std::string(commit), "--"}));
  if (records.empty()) {
    return git_operation_error("show", "No commit found for \"" + std::string(commit) + "\".");
  }
  CommitDetail result;
  static_cast<CommitSummary&>(result) = std::move(records.back());

  VNT_TRY(auto main_list, run_listing(ctx, first_parent_show("--name-status", commit), false));
  VNT_TRY(const std::optional<std::string> untracked_parent,
          untracked_files_parent(ctx, result.parents));
  std::vector<DiffstatEntry> untracked_list;
  if (untracked_parent) {
    VNT_TRY(untracked_list, commit_tree_changes(ctx, *untracked_parent, false));
  }

  bool main_counted = false;
  bool untracked_counted = false;
  result.diffstat_omitted = main_list.size() + untracked_list.size() > kDiffstatMaxFiles;
  if (!result.diffstat_omitted) {
    VNT_TRY(auto counted, run_listing(ctx, first_parent_show("--numstat", commit), true));
    // Counts that do not line up with the names are left out rather than guessed.
    if (counted.size() == main_list.size()) {
      main_list = with_kinds_of(std::move(counted), main_list);
      main_counted = true;
    }
    if (untracked_parent) {
      VNT_TRY(auto untracked_counts, commit_tree_changes(ctx, *untracked_parent, true));
      if (untracked_counts.size() == untracked_list.size()) {
        untracked_list = with_kinds_of(std::move(untracked_counts), untracked_list);
        untracked_counted = true;
      }
    }
  }

  for (auto& entry : main_list) {
    result.changed_files.push_back(detail::to_changed_file(std::move(entry), main_counted));
  }
  for (auto& entry : untracked_list) {
    result.changed_files.push_back(detail::to_changed_file(std::move(entry), untracked_counted));
  }
  return result;
}

Result<CommitWithChanges> commit_with_changes(const GitContext& ctx, std::string_view commit,
                                              bool with_counts) {
  VNT_TRY_VOID(validate_commit_argument(commit));
  // The record, then after a NUL the listing: the diff options of first_parent_show.
  const std::vector<std::string> args = {"log",
                                         "-1",
                                         "--decorate=full",
                                         detail::commit_format_argument(),
                                         "--diff-merges=first-parent",
                                         std::string(kCommitRenameRule),
                                         with_counts ? "--numstat" : "--name-status",
                                         "-z",
                                         "--end-of-options",
                                         std::string(commit),
                                         "--"};
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code != 0) {
    // Asked only now, as for a listing, so that a commit Git knows is one run.
    VNT_TRY(auto head, detail::head_commit(ctx));
    if (head) {
      return git_command_failed_error(command_display_text(args), out.exit_code,
                                      stderr_tail(out.stderr_text));
    }
    out.stdout_bytes.clear();
  }
  // No record field holds a NUL, so the first one ends the record even where a path of the
  // listing holds the record separator.
  const std::string_view bytes = out.stdout_bytes;
  const std::size_t nul = bytes.find('\0');
  std::vector<CommitSummary> records = parse_commit_records(bytes.substr(0, nul));
  if (records.empty()) {
    return git_operation_error("show", "No commit found for \"" + std::string(commit) + "\".");
  }
  CommitWithChanges result;
  result.commit = std::move(records.front());
  std::string_view listing = nul == std::string_view::npos ? "" : bytes.substr(nul + 1);
  // Git puts a line feed between the record and the listing.
  if (listing.starts_with('\n')) listing.remove_prefix(1);
  result.changes = with_counts ? parse_numstat_z(listing) : parse_name_status_z(listing);
  VNT_TRY(const std::optional<std::string> untracked_parent,
          untracked_files_parent(ctx, result.commit.parents));
  if (untracked_parent) {
    VNT_TRY(result.untracked, commit_tree_changes(ctx, *untracked_parent, false));
  }
  return result;
}

}  // namespace ops
}  // namespace vnt::git
