// Rebase and interactive rebase: the operation's own first step replayed in a sandbox, its
// planned and replayed commits paired by position.
#include <system_error>

#include "runs.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

namespace fs = std::filesystem;
namespace gitops = orchestrator::gitops;

// Both listings of the rehearsal take this same cap, because their entries are matched by index
// afterwards.
constexpr std::size_t kCommitLimit = 50;

// Removes the editor's folder once Git has ended, also on every error path.
class TodoFolder {
 public:
  TodoFolder() = default;
  // Two copies would own one folder, and the first to go would delete it under the other.
  TodoFolder(const TodoFolder&) = delete;
  TodoFolder& operator=(const TodoFolder&) = delete;
  ~TodoFolder() { remove(); }
  // Takes ownership of a path that need not exist yet; nothing is created here.
  void adopt(fs::path path) { path_ = std::move(path); }
  // Runs once by hand and again from the destructor. The error is dropped because a folder that
  // cannot be deleted must not replace the rehearsal's own result.
  void remove() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
    // An empty path marks that nothing is owned, which turns the destructor's second call into a
    // no-op.
    path_.clear();
  }

 private:
  fs::path path_;
};

}  // namespace

// The planned list sets the length. With three planned commits and one replayed, the first pair
// gets the new id and the other two read "(not reached)"; surplus replayed commits are ignored.
std::vector<RewrittenCommit> pair_rewritten_commits(const std::vector<gitops::CommitLine>& planned,
                                                    const std::vector<gitops::CommitLine>& replayed) {
  std::vector<RewrittenCommit> pairs;
  pairs.reserve(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i)
    pairs.push_back({planned[i].oid, i < replayed.size() ? replayed[i].oid : "(not reached)",
                     planned[i].subject});
  return pairs;
}

Result<OperationPreview> rehearse_rebase(const RehearsalRequest& request, bool keep) {
  VNT_TRY(const std::string onto, gitops::param_required(request.parameters, "onto"));
  VNT_TRY_VOID(gitops::validate_git_argument(onto, "reference"));
  OperationPreview preview = copy_preview(request);
  const git::GitContext repo = repository_of(request);
  VNT_TRY(SandboxWorktree made, create_sandbox_worktree(repo, request.scratch_dir, keep));
  SandboxGuard guard(std::move(made), repo);
  const SandboxWorktree& sandbox = guard.sandbox();

  // Asked of the repository itself; after the run the same range is asked of the sandbox, whose
  // HEAD the replay has moved.
  VNT_TRY(const auto planned, gitops::commits_in_range(repo, onto, "HEAD", kCommitLimit));
  VNT_TRY(const auto steps,
          request.build_steps(repo, request.operation_type, request.parameters));
  // Taking front() of an empty list would be undefined behaviour, so this check has to come first.
  if (steps.empty())
    return git_operation_error("rehearsal", "The rebase has no Git step to replay.");
  const auto& step = steps.front();

  TodoFolder todo;
  git::EnvPairs env;
  // A step without a plan runs with an empty environment and creates no folder.
  if (step.rebase_plan) {
    // The random part of the name keeps rehearsals that share a scratch folder apart. The path is
    // adopted before anything is written, so a write that fails halfway is cleaned up too.
    const fs::path dir = request.scratch_dir / ("todo-" + crypto::uuid_v4());
    todo.adopt(dir);
    VNT_TRY(env, orchestrator::exec::write_sequence_editor(
                     *step.rebase_plan, dir, {"cannot create todo dir: ", "todo"}));
  }
  VNT_TRY(const git::GitOutput out,
          git::ops::run_sandboxed(sandbox.git, step.argv,
                                  git::SandboxRun{env, step.literal_pathspecs, false}));
  // Stopping on conflicts is an answer and not a failure, so the unmerged paths are collected
  // first and judged together with Git's output.
  VNT_TRY(const auto conflicted, conflicted_paths(sandbox.git));
  VNT_TRY(const bool clean, judge_sandbox_run(step.argv, out, conflicted));
  todo.remove();
  VNT_TRY(const auto replayed, gitops::commits_in_range(sandbox.git, onto, "HEAD", kCommitLimit));
  // Built before the guard is released, as is the replayed listing: both still read the sandbox.
  const std::optional<std::string> kept =
      sandbox.keep_for_debug ? std::optional(kept_sandbox_text(sandbox)) : std::nullopt;
  guard.release();

  preview.commits_rewritten = pair_rewritten_commits(planned, replayed);
  preview.files_conflicted = conflicted;
  preview.simulation_confidence = SimulationConfidence::Deterministic;
  preview.working_tree_implication =
      clean ? "Rehearsed in an isolated worktree: " + std::to_string(planned.size()) +
                  " commit(s) replay cleanly onto " + onto + "."
            : "Rehearsed in an isolated worktree: the replay stops with conflicts in " +
                  std::to_string(conflicted.size()) + " file(s): " + join_paths(conflicted) +
                  ".";
  std::string limitations =
      "New ids come from the rehearsal; execution re-mints them (committer timestamp).";
  if (request.operation_type == OperationType::InteractiveRebase)
    limitations += " reword/edit run as pick in v1 (no editor round-trip).";
  if (kept) limitations += " " + *kept;
  preview.simulation_limitations = std::move(limitations);
  VNT_TRY(preview.exact_commands, exact_commands(request));
  return preview;
}

}  // namespace vnt::safeops_simulator
