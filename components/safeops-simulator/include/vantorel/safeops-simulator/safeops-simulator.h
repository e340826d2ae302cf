// Rehearsal: what a planned operation would really do in the repository as it is now,
// found out without touching the repository's branches, index, working tree or
// configuration. History-changing commands run only in a sandbox (a linked worktree with a
// detached HEAD inside the caller's scratch folder), which is removed again unless it is
// kept for debugging. Nothing the repository chose runs: every command of a rehearsal runs
// with hooks off, the repository's filter drivers and signature programs kept out, and Git
// LFS's smudge skipped.
//
// A rehearsal takes no lock and writes no journal row; each call uses fresh folders, so
// rehearsals may run beside each other and beside an execution.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/operation-journal/operation_model.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/parameters.h"

namespace vnt::safeops_simulator {

using orchestrator::ParameterMap;

// Turns an operation into its Git steps: the orchestrator's step builder unless a caller
// (a test of a type the builder cannot make yet) substitutes its own.
using StepBuilder = std::function<Result<std::vector<orchestrator::commands::CommandStep>>(
    const git::GitContext&, OperationType, const ParameterMap&)>;

struct RehearsalRequest {
  // The planner's preview rebuilt now, with the operation's id.
  OperationPreview preview;
  // A fresh folder the caller owns; sandboxes and editor folders go inside it.
  std::filesystem::path scratch_dir;
  // The repository; every command that does not run in a sandbox runs here.
  git::GitContext repository;
  ParameterMap parameters;
  OperationType operation_type = OperationType::Commit;
  StepBuilder build_steps = orchestrator::commands::build_command_steps;
};

// Fills the preview's simulation fields; every field a strategy does not name stays the
// planner's. Errors: a parameter's refusal, the step builder's refusal, a sandbox that
// cannot be made (for types without a fallback), a rehearsal command Git could not run or
// that failed without leaving conflicts, a read the answer rests on that failed (status,
// upstream, counts, listings, the remote's tip, the dry run), or a failed in-progress check
// (it cannot vouch that nothing is under way). A failed run is never read as an answer.
Result<OperationPreview> rehearse_operation(const RehearsalRequest& request);

struct SandboxWorktree {
  // The repository's Git program in the sandbox folder, in Safe Mode.
  git::GitContext git;
  std::filesystem::path path;
  bool keep_for_debug = false;
};

// "sandbox-{uuid}" inside `scratch_dir` (created with its parents), checked out at HEAD with
// a detached HEAD. Errors: VNT-STORE-0001 "cannot create sandbox root: {}", or Git's.
Result<SandboxWorktree> create_sandbox_worktree(const git::GitContext& repository,
                                                const std::filesystem::path& scratch_dir,
                                                bool keep_for_debug);
// Unregisters and deletes the sandbox and nothing else (no prune of other worktrees); does
// nothing when it is kept. Never fails.
void remove_sandbox_worktree(const SandboxWorktree& sandbox, const git::GitContext& repository);

// Removes the sandbox when it goes out of scope, so no error path leaves one behind.
class SandboxGuard {
 public:
  SandboxGuard(SandboxWorktree sandbox, git::GitContext repository)
      : sandbox_(std::move(sandbox)), repository_(std::move(repository)) {}
  ~SandboxGuard() { release(); }
  SandboxGuard(const SandboxGuard&) = delete;
  SandboxGuard& operator=(const SandboxGuard&) = delete;
  const SandboxWorktree& sandbox() const { return sandbox_; }
  // Removes it now (once).
  void release();

 private:
  SandboxWorktree sandbox_;
  git::GitContext repository_;
  bool released_ = false;
};

// The unmerged paths ("u" records of the porcelain-v2 status) in Git's order. Errors: the
// status run's (a status that cannot be read says nothing about conflicts).
Result<std::vector<std::string>> conflicted_paths(const git::GitContext& ctx);
// The same, from the raw `status --porcelain=v2 -z` output.
std::vector<std::string> parse_conflicted_paths(std::string_view porcelain_v2);

// The display text of every step the builder makes now, as the planner shows them.
Result<std::vector<std::string>> exact_commands(const RehearsalRequest& request);

// branch-delete, clean and worktree-remove: only the exact commands are rebuilt.
Result<OperationPreview> refresh_exact_commands(const RehearsalRequest& request);

Result<OperationPreview> rehearse_cherry_pick(const RehearsalRequest& request, bool keep);
Result<OperationPreview> rehearse_revert(const RehearsalRequest& request, bool keep);
Result<OperationPreview> rehearse_merge(const RehearsalRequest& request, bool keep);
Result<OperationPreview> rehearse_pull(const RehearsalRequest& request, bool keep);
Result<OperationPreview> rehearse_rebase(const RehearsalRequest& request, bool keep);
Result<OperationPreview> rehearse_reset(const RehearsalRequest& request, bool keep);
Result<OperationPreview> rehearse_discard(const RehearsalRequest& request);
Result<OperationPreview> rehearse_push(const RehearsalRequest& request);

struct MergeTreePrediction {
  bool clean = false;
  std::vector<std::string> conflicted_paths;
  friend bool operator==(const MergeTreePrediction&, const MergeTreePrediction&) = default;
};

// A tree-level merge of two revisions in the repository (nothing written to its refs or
// working tree). Git's exit 1 after the merged tree's id is a merge with conflicts; any other
// failure (an unknown revision, exit 128, a run that could not happen) is the error, not a
// prediction.
Result<MergeTreePrediction> predict_merge_tree(const git::GitContext& repository,
                                               std::string_view ours, std::string_view theirs);
// The file names of `merge-tree --write-tree --name-only` output: after the tree id, up to
// the first empty line.
std::vector<std::string> parse_merge_tree_names(std::string_view output);

// Planned commits paired with the replay's by position; "(not reached)" past its end.
std::vector<RewrittenCommit> pair_rewritten_commits(
    const std::vector<orchestrator::gitops::CommitLine>& planned,
    const std::vector<orchestrator::gitops::CommitLine>& replayed);

}  // namespace vnt::safeops_simulator
