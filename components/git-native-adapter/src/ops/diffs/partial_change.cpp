// Preparing a partial change (re-diff, token check, patch, Git's dry run) and staging paths.
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {
namespace {

constexpr std::size_t kMaxTokenBytes = 512;
// The error text below spells this number out, so the two have to change together.
constexpr std::size_t kMaxSelections = 256;

// Holds the checks that need no Git run, so that a malformed request is refused before the diff is
// made.
Result<void> check_request_shape(const PartialDiffMutationRequest& request,
                                 PartialChangeMode mode) {
  if (request.expected_state_token.empty() ||
      request.expected_state_token.size() > kMaxTokenBytes)
    return invalid_request_error(
        "expectedStateToken must be the short-lived token returned with the displayed diff");
  if (request.selections.empty() || request.selections.size() > kMaxSelections)
    return invalid_request_error(
        "select between one and 256 diff hunks before applying a partial change");
  // The selection must come from the side that the action changes. Stage and discard work on what
  // differs between the working tree and the index, unstage on what differs between the index and
  // HEAD.
  switch (mode) {
    case PartialChangeMode::Stage:
      if (request.staged) return invalid_request_error("partial stage requires an unstaged diff");
      break;
    case PartialChangeMode::Unstage:
      if (!request.staged) return invalid_request_error("partial unstage requires a staged diff");
      break;
    case PartialChangeMode::Discard:
      if (request.staged)
        return invalid_request_error("partial discard requires an unstaged diff");
      break;
  }
  return Ok{};
}

}  // namespace
}  // namespace vnt::git::ops

namespace vnt::git {

// Both the staleness test and the preparation get their path here, so they speak of the same file
// for the same request.
Result<std::string> requested_path(const PartialDiffMutationRequest& request) {
  VNT_TRY(std::string bytes, path_given(request.path, request.raw_path));
  return normalize_repo_relative_path(bytes);
}

}  // namespace vnt::git

namespace vnt::git::ops {

// Compares tokens only and makes no diff, which makes it cheaper than a full preparation. The
// answer holds for the moment of the read.
Result<bool> partial_selection_is_stale(const GitContext& ctx,
                                        const PartialDiffMutationRequest& request) {
  VNT_TRY(std::string rel, requested_path(request));
  VNT_TRY(std::string token, worktree_state_token(ctx, rel, request.staged));
  return token != request.expected_state_token;
}

// Returns a patch that Git has agreed to apply, but applies nothing itself. The steps run from
// cheap to costly, and each one relies on those before it.
Result<PartialPatch> prepare_partial_change(const GitContext& ctx,
                                            const PartialDiffMutationRequest& request,
                                            PartialChangeMode mode) {
  VNT_TRY(std::string rel, requested_path(request));
  VNT_TRY_VOID(check_request_shape(request, mode));
  VNT_TRY(FileDiff diff, file_diff_default(ctx, rel, request.staged));
  // The selections were made on the diff that was displayed. If the token differs, the hunks may
  // have moved and the same selection could take other lines, so this test must come before the
  // patch is built.
  if (diff.state_token != request.expected_state_token) return diff_changed_error();
  if (diff.is_binary || diff.is_image || diff.too_large.value_or(false))
    return invalid_request_error(
        "partial changes are available only for normal-sized text files; use the whole-file "
        "action for this path");
  // A partial patch only makes sense where both sides have the file under the same name with text
  // changes.
  if (diff.kind != ChangeKind::Modified)
    return invalid_request_error(
        "partial changes are available only for ordinary text modifications; use the "
        "whole-file action for added, deleted, renamed, or metadata-only paths");
  VNT_TRY(PartialPatch result, build_partial_patch(diff, request, mode));
  // The size depends on the selected lines, so it can be tested only once the patch exists.
  if (result.patch.size() > kMaxPartialPatchBytes)
    return invalid_request_error(
        "the selected patch exceeds the 1 MiB partial-change limit; use a whole-file action or "
        "an external Git tool");

  RunOptions options;
  // A refusal by Git is an expected answer here. Allowing the exit code lets it be turned into
  // advice to refresh instead of a general run error.
  options.allow_nonzero_exit = true;
  // The check flag makes this a dry run, with the patch handed over on standard input.
  VNT_TRY(GitOutput checked,
          run_git_with_stdin(ctx, partial_apply_args(mode, /*check=*/true), result.patch,
                             options));
  if (checked.exit_code != 0)
    return git_operation_error("partial diff",
                               "Git could not apply the reviewed selection exactly. Refresh the "
                               "diff and review the current file before trying again.");
  return result;
}

// Collects all paths into a single git add. Since each path is normalized before Git starts, one
// bad path returns an error with nothing staged.
Result<void> stage_paths(const GitContext& ctx, const std::vector<std::string>& paths) {
  if (paths.empty()) return invalid_request_error("stage needs at least one path");
  std::vector<std::string> args = {"add", "--"};
  for (const std::string& path : paths) {
    VNT_TRY(std::string rel, normalize_repo_relative_path(path));
    args.push_back(std::move(rel));
  }
  RunOptions options;
  // With literal paths, "*.txt" stages only a file of exactly that name.
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  (void)out;
  return Ok{};
}

}  // namespace vnt::git::ops
