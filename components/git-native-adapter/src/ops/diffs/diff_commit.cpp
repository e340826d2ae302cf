// The diff of one file in a commit, and of one file between two refs.
#include "ops/diffs/diff_runs.h"
#include "parsers/diff_sections.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {
namespace {

struct CheckedArgs {
  std::string rel_path;
  DiffDisplayOptions options;
};

Result<CheckedArgs> check_path_and_options(std::string_view path,
                                           const std::optional<DiffDisplayOptions>& options) {
  VNT_TRY(std::string rel, normalize_repo_relative_path(path));
  VNT_TRY(DiffDisplayOptions checked,
          DiffDisplayOptions::validate(options.value_or(DiffDisplayOptions{})));
  return CheckedArgs{std::move(rel), checked};
}

// The full id of a revision Git resolves, or none when it does not (run failures returned).
Result<std::optional<std::string>> resolve_full_id(const GitContext& ctx, std::string revision) {
  VNT_TRY(GitOutput out, detail::run_path_git(ctx, {"rev-parse", "--verify", "--end-of-options",
                                                    std::move(revision)},
                                              kOutputCap, /*allow_nonzero_exit=*/true));
  if (out.exit_code != 0) return std::optional<std::string>();
  std::optional<std::string> line = first_output_line(out);
  if (!line || !is_full_object_id(*line)) return std::optional<std::string>();
  return line;
}

bool is_blank(const GitOutput& out) {
  return text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)).empty();
}

// The path that `listing` (a name-status run of the changes, renames only) names as the one
// renamed to `rel_path`, if it does.
Result<std::optional<std::string>> renamed_from(const GitContext& ctx, std::vector<std::string> listing,
                                                const std::string& rel_path) {
  VNT_TRY(GitOutput out, detail::run_path_git(ctx, listing));
  for (DiffstatEntry& entry : parse_name_status_z(out.stdout_bytes)) {
    if (entry.path == rel_path && entry.old_path) return std::move(entry.old_path);
  }
  return std::optional<std::string>();
}

// The path that the commit renamed to `rel_path` (against its first parent), if it did.
Result<std::optional<std::string>> renamed_in_commit(const GitContext& ctx, const std::string& id,
                                                     const std::string& rel_path) {
  // Only renames are listed, so that a commit of many files still gives a short answer.
  return renamed_from(ctx,
                      {"show", "--diff-merges=first-parent", std::string(kCommitRenameRule),
                       "--diff-filter=R", "--name-status", "-z", "--format=", id},
                      rel_path);
}

Result<FileDiff> finish(const GitContext& ctx, FileDiff diff,
                        const std::vector<std::string>& base_args, const CheckedArgs& checked,
                        std::string token) {
  diff.state_token = std::move(token);
  mark_moved_blocks(diff);
  VNT_TRY_VOID(run_diff(ctx, diff, base_args, checked.rel_path, false, checked.options));
  return diff;
}

}  // namespace

Result<FileDiff> commit_file_diff(const GitContext& ctx, std::string_view commit,
                                  std::string_view path,
                                  const std::optional<DiffDisplayOptions>& options) {
  VNT_TRY_VOID(validate_commit_argument(commit));
  VNT_TRY(CheckedArgs checked, check_path_and_options(path, options));
  VNT_TRY(std::optional<std::string> id, resolve_full_id(ctx, std::string(commit) + "^{commit}"));
  if (!id)
    return invalid_request_error("Git could not resolve commit \"" + std::string(commit) +
                                 "\".");

  std::vector<std::string> base_args = {
      "show",          "--diff-merges=first-parent", std::string(kCommitRenameRule),
      "--no-ext-diff", "--format=",                  "--src-prefix=a/",
      "--dst-prefix=b/", *id,                        "--",
      checked.rel_path};
  VNT_TRY(GitOutput out, detail::run_path_git(ctx, base_args));

  if (is_blank(out)) {
    // A stash keeps its untracked files in a third parent; its first-parent diff is empty.
    auto third = resolve_full_id(ctx, *id + "^3");
    if (third && third->has_value()) {
      const std::string& parent = **third;
      VNT_TRY(bool untracked, is_untracked_files_commit(ctx, parent));
      if (untracked) {
        std::vector<std::string> stash_args = {
            "diff-tree",       "--no-commit-id",  "--root", "-r", "-p", "--no-ext-diff",
            "--src-prefix=a/", "--dst-prefix=b/", "--end-of-options", parent, "--",
            checked.rel_path};
        VNT_TRY(out, detail::run_path_git(ctx, stash_args));
        base_args = std::move(stash_args);
      }
    }
  }
  FileDiff diff =
      parse_unified_diff_owned(
          detail::sections_of_path(std::move(out.stdout_bytes), checked.rel_path), checked.rel_path,
          false);
  if (diff.kind == ChangeKind::Added && base_args.front() == "show") {
    // Named alone, the new path of a rename reads as an added file; with both paths and
    // rename detection Git shows the rename the commit detail lists.
    VNT_TRY(std::optional<std::string> old_path, renamed_in_commit(ctx, *id, checked.rel_path));
    if (old_path) {
      base_args = {"show", "--diff-merges=first-parent", std::string(kCommitRenameRule),
                   "--no-ext-diff", "--format=",
                   "--src-prefix=a/", "--dst-prefix=b/", *id, "--", *old_path,
                   checked.rel_path};
      VNT_TRY(out, detail::run_path_git(ctx, base_args));
      diff = parse_unified_diff_owned(
          detail::sections_of_path(std::move(out.stdout_bytes), checked.rel_path), checked.rel_path,
          false);
    }
  }
  return finish(ctx, std::move(diff), base_args, checked,
                "commit-v1:" + *id + ":" + checked.rel_path);
}

Result<FileDiff> compare_file_diff(const GitContext& ctx, std::string_view base_ref,
                                   std::string_view head_ref, std::string_view path,
                                   const std::optional<DiffDisplayOptions>& options) {
  VNT_TRY(std::string base, resolve_comparison_ref(ctx, base_ref));
  VNT_TRY(std::string head, resolve_comparison_ref(ctx, head_ref));
  VNT_TRY(CheckedArgs checked, check_path_and_options(path, options));
  const std::string range = base + "..." + head;
  std::vector<std::string> args = {"diff", "--no-ext-diff", std::string(kCommitRenameRule),
                                   "--src-prefix=a/", "--dst-prefix=b/", range, "--",
                                   checked.rel_path};
  VNT_TRY(GitOutput out, detail::run_path_git(ctx, args));
  FileDiff diff =
      parse_unified_diff_owned(
          detail::sections_of_path(std::move(out.stdout_bytes), checked.rel_path), checked.rel_path,
          false);
  if (diff.kind == ChangeKind::Added) {
    // The comparison's list finds renames by the commit detail's rule; named alone, the new
    // path would read as added here.
    VNT_TRY(std::optional<std::string> old_path,
            renamed_from(ctx,
                         {"diff", std::string(kCommitRenameRule), "--diff-filter=R",
                          "--name-status", "-z", range},
                         checked.rel_path));
    if (old_path) {
      args = {"diff", "--no-ext-diff", std::string(kCommitRenameRule), "--src-prefix=a/",
              "--dst-prefix=b/", range, "--", *old_path, checked.rel_path};
      VNT_TRY(out, detail::run_path_git(ctx, args));
      diff = parse_unified_diff_owned(
          detail::sections_of_path(std::move(out.stdout_bytes), checked.rel_path), checked.rel_path,
          false);
    }
  }
  return finish(ctx, std::move(diff), args, checked,
                "compare-v1:" + base + ":" + head + ":" + checked.rel_path);
}

}  // namespace vnt::git::ops
