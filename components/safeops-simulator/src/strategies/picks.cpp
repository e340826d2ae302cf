// Cherry-pick, revert, merge and pull: the central command with "--no-commit" in a sandbox,
// and a tree-level prediction for merges when no sandbox can be made.
#include <cstdint>

#include "runs.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

namespace gitops = orchestrator::gitops;

std::vector<std::string> with_ids(std::vector<std::string> args,
                                  const std::vector<std::string>& ids) {
  args.insert(args.end(), ids.begin(), ids.end());
  return args;
}

// The revision a merge names, checked as the step builder checks it, so it cannot be taken
// for an option.
Result<std::string> merge_reference(const ParameterMap& parameters) {
  VNT_TRY(std::string ref, gitops::param_required(parameters, "ref"));
  VNT_TRY_VOID(gitops::validate_git_argument(ref, "reference"));
  return ref;
}

// The upstream of HEAD's branch as far as this repository knows it (its short name, such
// as "origin/main"). None when HEAD is detached, the branch has no upstream or the
// upstream's remote-tracking ref was never fetched; each of these Git says by a known exit
// or an empty answer. Any other failure is the error.
Result<std::optional<std::string>> local_upstream(const git::GitContext& repo) {
  VNT_TRY(const auto head, git::ops::head_symbolic_ref(repo));
  if (!head || head->empty()) return std::optional<std::string>();
  VNT_TRY(const auto upstream, git::ops::ref_upstream(repo, *head));
  if (!upstream) return std::optional<std::string>();
  VNT_TRY(const auto tracked, git::ops::resolve_revision(repo, upstream->full_name + "^{commit}"));
  if (!tracked) return std::optional<std::string>();
  return std::optional<std::string>(upstream->short_name);
}

// How many commits the upstream has that HEAD lacks.
Result<uint64_t> commits_behind(const git::GitContext& repo, const std::string& upstream) {
  VNT_TRY(const uint32_t behind, git::ops::count_revisions(repo, "HEAD.." + upstream));
  return behind;
}

}  // namespace

Result<OperationPreview> rehearse_cherry_pick(const RehearsalRequest& request, bool keep) {
  VNT_TRY(const auto ids, gitops::param_commit_list(request.parameters, "oids"));
  OperationPreview preview = copy_preview(request);
  const git::GitContext repo = repository_of(request);
  VNT_TRY(SandboxWorktree sandbox, create_sandbox_worktree(repo, request.scratch_dir, keep));
  VNT_TRY(const SandboxOutcome outcome,
          run_in_sandbox(std::move(sandbox), repo, with_ids({"cherry-pick", "--no-commit"}, ids)));
  preview.files_conflicted = outcome.conflicted;
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  preview.working_tree_implication =
      outcome.clean ? "Rehearsed: " + std::to_string(ids.size()) +
                          " commit(s) apply cleanly (no commit made)."
                    : "Rehearsed: the pick conflicts (see conflicted files).";
  if (outcome.kept) preview.simulation_limitations = outcome.kept;
  VNT_TRY(preview.exact_commands, exact_commands(request));
  return preview;
}

Result<OperationPreview> rehearse_revert(const RehearsalRequest& request, bool keep) {
  VNT_TRY(const auto ids, gitops::param_commit_list(request.parameters, "oids"));
  OperationPreview preview = copy_preview(request);
  const git::GitContext repo = repository_of(request);
  VNT_TRY(SandboxWorktree sandbox, create_sandbox_worktree(repo, request.scratch_dir, keep));
  VNT_TRY(const SandboxOutcome outcome,
          run_in_sandbox(std::move(sandbox), repo,
                         with_ids({"revert", "--no-commit", "--no-edit"}, ids)));
  preview.files_conflicted = outcome.conflicted;
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  preview.working_tree_implication =
      outcome.clean ? "Rehearsed: reverting " + std::to_string(ids.size()) +
                          " commit(s) applies cleanly."
                    : "Rehearsed: the revert conflicts (see conflicted files).";
  if (outcome.kept) preview.simulation_limitations = outcome.kept;
  return preview;
}

Result<OperationPreview> rehearse_merge(const RehearsalRequest& request, bool keep) {
  VNT_TRY(const std::string ref, merge_reference(request.parameters));
  OperationPreview preview = copy_preview(request);
  const git::GitContext repo = repository_of(request);
  auto sandbox = create_sandbox_worktree(repo, request.scratch_dir, keep);
  if (!sandbox) {
    VNT_TRY(const auto head, gitops::rev_parse_verify(repo, "HEAD"));
    const std::string ours = head.value_or("HEAD");
    VNT_TRY(const MergeTreePrediction prediction, predict_merge_tree(repo, ours, ref));
    preview.files_conflicted = prediction.conflicted_paths;
    preview.simulation_confidence = SimulationConfidence::Advisory;
    preview.simulation_limitations =
        "Sandbox creation failed; conflicts predicted via merge-tree (tree-level only, no "
        "file-level detail).";
    return preview;
  }
  VNT_TRY(const SandboxOutcome outcome,
          run_in_sandbox(std::move(*sandbox), repo, {"merge", "--no-commit", "--no-ff", ref}));
  const std::string count = std::to_string(outcome.conflicted.size());
  preview.files_conflicted = outcome.conflicted;
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  preview.working_tree_implication =
      outcome.clean ? "Rehearsed in an isolated worktree: the merge applies cleanly."
                    : "Rehearsed in an isolated worktree: conflicts in " + count +
                          " file(s): " + join_paths(outcome.conflicted) + ".";
  preview.summary = outcome.clean
                        ? "Rehearsal confirms the merge of " + ref + " applies cleanly."
                        : "Rehearsal confirms the merge of " + ref +
                              " stops with conflicts in " + count + " file(s).";
  VNT_TRY(preview.exact_commands, exact_commands(request));
  if (outcome.kept) preview.simulation_limitations = outcome.kept;
  return preview;
}

Result<OperationPreview> rehearse_pull(const RehearsalRequest& request, bool keep) {
  OperationPreview preview = copy_preview(request);
  const auto mode = gitops::param_optional(request.parameters, "mode");
  const git::GitContext repo = repository_of(request);
  // The fetch cannot be rehearsed; only the merge of what is known locally can.
  VNT_TRY(const std::optional<std::string> upstream, local_upstream(repo));
  uint64_t behind = 0;
  if (upstream) {
    VNT_TRY(behind, commits_behind(repo, *upstream));
  }
  if (upstream && behind > 0 && mode != "rebase") {
    auto sandbox = create_sandbox_worktree(repo, request.scratch_dir, keep);
    if (sandbox) {
      VNT_TRY(const SandboxOutcome outcome,
              run_in_sandbox(std::move(*sandbox), repo,
                             {"merge", "--no-commit", "--no-ff", *upstream}));
      preview.files_conflicted = outcome.conflicted;
      preview.working_tree_implication =
          outcome.clean ? "Rehearsed: the " + std::to_string(behind) +
                              " incoming commit(s) merge cleanly."
                        : "Rehearsed: the incoming merge conflicts (see conflicted files).";
      if (outcome.kept) preview.simulation_limitations = outcome.kept;
    } else {
      VNT_TRY(const MergeTreePrediction prediction, predict_merge_tree(repo, "HEAD", *upstream));
      preview.files_conflicted = prediction.conflicted_paths;
    }
  }
  preview.simulation_confidence = SimulationConfidence::High;
  if (!preview.simulation_limitations)
    preview.simulation_limitations =
        "The merge/rebase part is rehearsed locally; the fetch may bring different commits by "
        "execution time.";
  VNT_TRY(preview.exact_commands, exact_commands(request));
  return preview;
}

std::vector<std::string> parse_merge_tree_names(std::string_view output) {
  const std::string text = git::lossy_utf8_string(output);
  std::vector<std::string> names;
  const std::vector<std::string_view> lines = text::split_lines(text);
  // The first line is the merged tree's id; the conflicted paths follow up to a blank line.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view name = text::trim_unicode_whitespace(lines[i]);
    if (name.empty()) break;
    names.emplace_back(name);
  }
  return names;
}

Result<MergeTreePrediction> predict_merge_tree(const git::GitContext& repository,
                                               std::string_view ours, std::string_view theirs) {
  const std::vector<std::string> args = {"merge-tree", "--write-tree", "--name-only",
                                         std::string(ours), std::string(theirs)};
  VNT_TRY(const git::GitOutput out, git::ops::run_sandboxed(repository, args));
  // Exit 1 is Git's answer "this merge conflicts" only after the merged tree's id: Git also
  // exits 1, printing nothing, for a revision it cannot merge.
  const std::string_view tree = std::string_view(out.stdout_bytes).substr(
      0, out.stdout_bytes.find('\n'));
  if ((out.exit_code != 0 && out.exit_code != 1) || !gitops::is_full_object_id(tree))
    return failed_run_error(args, out);
  MergeTreePrediction prediction;
  prediction.clean = out.exit_code == 0;
  prediction.conflicted_paths = parse_merge_tree_names(out.stdout_bytes);
  return prediction;
}

}  // namespace vnt::safeops_simulator
