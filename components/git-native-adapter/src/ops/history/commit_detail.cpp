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
  std::optional<std::string> untracked_parent;
  std::vector<DiffstatEntry> untracked_list;
  if (result.parents.size() >= 3) {
    const std::string& third = result.parents[2];
    VNT_TRY(bool untracked, is_untracked_files_commit(ctx, third));
    if (untracked) {
      untracked_parent = third;
      VNT_TRY(untracked_list, commit_tree_changes(ctx, third, false));
    }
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

}  // namespace ops
}  // namespace vnt::git
