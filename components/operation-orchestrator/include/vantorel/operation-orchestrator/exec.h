// Running the steps of an operation: one Git child per step, its journal record, and the
// evidence-only answer to "did the commit land?" after a commit step failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::checkpoint {
class CheckpointStore;
}

namespace vnt::policy {
class BranchLeaseSource;
}

namespace vnt::orchestrator {
class OperationEventSink;
struct ExecutionServices;
}  // namespace vnt::orchestrator

namespace vnt::orchestrator::restore {
struct UnsetUpstream;
}

namespace vnt::orchestrator::exec {

// What one step did. `command` lacks the operation id and sequence the journal adds.
struct StepExecution {
  CommandRecord command;
  // Only a "commit-object" step sets it: its trimmed output when that is a full object id,
  // whatever the exit code.
  std::optional<std::string> generated_commit_oid;
  // The step's result summary, or why it failed (Git failing is an outcome, not an error).
  Expected<std::string, VntError> outcome = std::string();
};

// Trimmed, redacted, at most `limit` bytes cut at a character boundary plus "…"; keeps the
// head of the text.
std::string summarize_output(std::string_view text, std::size_t limit);

// The step with every argument that is exactly the new-commit placeholder replaced by
// `commit_id`; unchanged when it has none; an error when it has one and no id is known.
Result<commands::CommandStep> fill_new_commit_oid(const commands::CommandStep& step,
                                                  const std::optional<std::string>& commit_id);

// For amend: the author name, e-mail and date of "beforeHead" as GIT_AUTHOR_* pairs, so the
// rewritten commit keeps its author; empty for every other type.
Result<git::EnvPairs> amend_author_environment(const git::GitContext& ctx,
                                               const OperationRecord& operation);

// The texts that tell whose editor folder failed: the folder's error prefix (followed by the
// file system's text) and the todo file's name in "cannot write {name}: {reason}".
struct SequenceEditorTexts {
  std::string_view folder_error;
  std::string_view todo_file;
};

// Creates `dir` (which must not exist yet; missing parents are made) with "todo.txt" holding
// the plan's todo and the 0700 "sequence-editor.sh" that copies it over Git's todo, and
// returns GIT_SEQUENCE_EDITOR (the script's shell-quoted path) and GIT_EDITOR=true. The
// caller removes `dir`; on an error it may hold part of the files. Errors are VNT-STORE-0001.
Result<git::EnvPairs> write_sequence_editor(const commands::InteractiveRebasePlan& plan,
                                            const std::filesystem::path& dir,
                                            const SequenceEditorTexts& texts);

// Runs the step's one Git child under `deadline`. `scratch_parent` is the folder in which an interactive
// rebase step gets a fresh ".tmp-{uuid}" folder for its generated sequence editor (removed
// when Git has ended). Errors only for what stops Git from starting: input together with an
// environment, or the editor's files.
Result<StepExecution> run_command_step(const git::GitContext& ctx,
                                       const commands::CommandStep& step, git::Deadline deadline,
                                       const std::filesystem::path& scratch_parent,
                                       const git::EnvPairs& environment);

// HEAD resolves to `commit_id` and is detached (for "HEAD") or attached to `ref` which also
// resolves to it (for a "refs/heads/" ref); false for anything else or a failed Git run.
bool head_and_ref_point_to(const git::GitContext& ctx, std::string_view ref,
                           std::string_view commit_id);

struct CommitPresent {
  std::string commit_id;
  friend bool operator==(const CommitPresent&, const CommitPresent&) = default;
};
struct CommitUnchanged {
  friend bool operator==(const CommitUnchanged&, const CommitUnchanged&) = default;
};
struct CommitUnproven {
  friend bool operator==(const CommitUnproven&, const CommitUnproven&) = default;
};
using CommitOutcomeProbe = std::variant<CommitPresent, CommitUnchanged, CommitUnproven>;

// Whether the first affected ref now holds the operation's commit, from evidence only:
// without "expectedTree" never Present. Never fails.
CommitOutcomeProbe probe_commit_outcome(const git::GitContext& ctx,
                                        const OperationRecord& operation);

// ---------------------------------------------------------------------------------------
// The driver: the one place where a planned operation changes a repository.

// Runs a journaled operation the user confirmed at `request.confirmed_at`, once: only while
// it still awaits confirmation, the confirmation is at most 300 s away from now, a preview
// rebuilt now equals the stored one, its preconditions hold and no lease or policy forbids
// it. `direct`: nobody saw the preview, so nothing above safe runs. `acquire_lease`: take the
// repository's lease (before the claim, so a busy repository consumes nothing); otherwise the
// caller holds it. Before the claim nothing is written; after it every way out leaves a
// final status in the journal, or returns the journal's own error.
Result<OperationRecord> execute_operation(const ExecutionServices& services,
                                          const git::GitContext& ctx,
                                          std::string_view repository_id,
                                          const ExecuteOperationRequest& request, bool direct,
                                          bool acquire_lease);

// An operation planned just now, under the repository's lease, in `reading` (a Resumable
// scope on the context the operation runs in): its execution is handed `lease` to hold as
// its own (none: the caller holds one), and the re-check before the steps takes `reading`
// on where the index and HEAD are still the ones the plan read, since only the journal was
// written in between. The scope is closed before the first step.
struct JustPlanned {
  git::ReadSharing* reading = nullptr;
  std::optional<RepositoryLease> lease;
};
Result<OperationRecord> execute_operation(const ExecutionServices& services,
                                          const git::GitContext& ctx,
                                          std::string_view repository_id,
                                          const ExecuteOperationRequest& request, bool direct,
                                          JustPlanned planned);

// The refusal of a claimed operation before any step: "failed" with `stored_text` (the
// error's text form when none) is journaled, then `error` is returned, or the journal's own
// error when that write fails. No event, flight record or audit follows.
VntError end_failed(const ExecutionServices& services, OperationRecord& operation,
                    VntError error, std::optional<std::string> stored_text = std::nullopt);

// VNT-OPERATION-0404 for an operation already claimed or finished, with details saying its
// confirmation was consumed and where it stands.
VntError consumed_operation_error(std::string_view operation_id, OperationStatus status);

// The refresh an operation leaves for later: its steps wrote the index in the same second as
// files they wrote, so Git cannot trust those files' cached data (it reads every one of them
// again at each status) until an index written in a later second says they are unchanged.
struct IndexSettle {
  std::uint32_t sequence = 0;  // of the deferred step in the operation's executed steps
  std::filesystem::path index;
  std::string identity;  // the index file as the operation left it
};

// What authorization hands to the step loop.
struct ExecutionPlan {
  OperationRecord operation;  // "ready" or "checkpointing"
  std::string before_state_hash;
  std::vector<RefMovement> preview_movements;
  std::vector<commands::CommandStep> steps;
  git::EnvPairs amend_environment;
  // The scope of the work, when the execution holds one: it is handed the state the steps
  // left, so that its end does not capture the same state again.
  flight::OwnWorkScope* own_work = nullptr;
  // Set when the execution holds the repository's lease itself, so that it can leave a refresh
  // of the index for later: the step loop fills it when the operation needs one.
  std::optional<IndexSettle>* settle = nullptr;
};

// From "executing" to the final status: the push lease, the steps one by one (each journaled
// as it ends), cancellation before each, the failed-step rules and validation.
Result<OperationRecord> run_steps(const ExecutionServices& services, const git::GitContext& ctx,
                                  std::string_view repository_id, ExecutionPlan plan);

// "git " and the arguments joined by blanks, redacted: what the preview shows as a command.
std::string command_text(const commands::CommandStep& step);
// The per-step progress event: min(90, 10 + 80·k ÷ n) percent, the label as phase.
void emit_step_progress(const std::shared_ptr<OperationEventSink>& events,
                        const OperationRecord& operation, uint32_t k, uint32_t n,
                        std::string_view label);
CommandRecord clone_command_record(const StepExecution& execution);

// The given upstream, else the current branch's upstream; none when detached or without one.
// Fails when Git cannot answer.
Result<std::optional<std::string>> upstream_or_current(const std::optional<std::string>& upstream,
                                                       const git::GitContext& ctx);

// ---------------------------------------------------------------------------------------
// Guards of branches someone else may be working on.

// Refuses (with the lease source's error) an operation on a branch leased to another agent
// session than the operation's "agentSessionId". Passes without a source or a branch; fails
// when Git cannot say which branch HEAD is on.
Result<void> agent_session_check(const std::shared_ptr<policy::BranchLeaseSource>& source,
                                 const git::GitContext& ctx, std::string_view repository_id,
                                 const OperationRecord& operation);
// The remote branch's live tip must still be "leaseBasis" (byte for byte); without a basis it
// passes. VNT-REMOTE-0412 otherwise, or Git's failure to read the branch or tracking ref.
Result<void> verify_push_lease(const git::GitContext& ctx, const ParameterMap& parameters);
// The label of the step below.
inline constexpr std::string_view kRecoveryRefLabel = "recovery-ref";
// "update-ref refs/vantorel/recover/{branch}-pre-force-push {basis}", so that what a
// force-push overwrites stays reachable; none when there is no branch or no basis, and
// Git's failure when it cannot say.
Result<std::optional<commands::CommandStep>> recovery_ref_step(const git::GitContext& ctx,
                                                               const ParameterMap& parameters);

// ---------------------------------------------------------------------------------------
// Postconditions: what the repository must show after the last step.

struct PostconditionOutcome {
  // Succeeded, PartiallySucceeded or RequiresIntervention.
  OperationStatus status = OperationStatus::Succeeded;
  std::vector<ValidationResult> results;
  friend bool operator==(const PostconditionOutcome&, const PostconditionOutcome&) = default;
};

// Proves with read-only probes that the operation reached what it promised. Never fails: a
// probe that fails makes its check fail. May set the `after` of the first affected ref of a
// commit or amend. `refs_listed_beside`: the state after the steps lists every ref within
// the same scope of reads (`ctx`), so HEAD and the moved refs are told from that one listing
// where it settles them, as rev-parse would answer them.
PostconditionOutcome validate_postconditions(const git::GitContext& ctx,
                                             OperationRecord& operation,
                                             const std::vector<RefMovement>& preview_movements,
                                             bool refs_listed_beside = false);

// ---------------------------------------------------------------------------------------
// Endings that need particular care, and the two services every ending uses. Each takes the
// record over and returns its final form.

// Git stopped for conflict resolution: "partially-succeeded", nothing rolled back.
OperationRecord pause_for_conflicts(const ExecutionServices& services,
                                    const git::GitContext& ctx, std::string_view repository_id,
                                    OperationRecord operation, std::string_view before_state_hash);
// A commit exists or may exist although Git failed: "requires-intervention", do not retry.
OperationRecord end_needs_review(const ExecutionServices& services,
                                 const git::GitContext& ctx, std::string_view repository_id,
                                 OperationRecord operation, std::string_view reason,
                                 std::string_view before_state_hash);
// Git ran but its outcome could not be journaled: the record is completed from the
// repository, written once more (a second failure is dropped) and ends
// "requires-intervention".
OperationRecord capture_after_journal_failure(const ExecutionServices& services,
                                              const git::GitContext& ctx,
                                              std::string_view repository_id,
                                              OperationRecord operation,
                                              const VntError& journal_error,
                                              std::string_view before_state_hash);
// A claimed operation ends with `error`: journals it "failed" and returns `error`, or, when
// that write fails, the journal's error with details saying the final state is unknown.
VntError terminalization_unknown_error(const ExecutionServices& services,
                                       OperationRecord operation, VntError error);
// One progress event with the record's id and current status; no step, no log line.
void emit_progress(const std::shared_ptr<OperationEventSink>& events,
                   const OperationRecord& operation, uint32_t percent, std::string_view phase);
// The operation's flight event with the state hashes around it. Never fails: a failed insert
// is logged and changes nothing.
void record_flight_event(const ExecutionServices& services, const git::GitContext& ctx,
                         std::string_view repository_id, const OperationRecord& operation,
                         std::string_view before_state_hash);
// The same with the state after already captured.
void record_flight_event(const ExecutionServices& services, std::string_view repository_id,
                         const OperationRecord& operation, std::string_view before_state_hash,
                         const Result<flight::RepositoryStateSnapshot>& after);

// ---------------------------------------------------------------------------------------
// Rollback from the safety checkpoint.

// Puts a failed operation back to its checkpoint when its rollback plan is available and it
// has one, then settles, journals and announces the final status. `failure` is what stopped
// the operation; the caller has already recorded it in the record.
OperationRecord rollback_from_checkpoint(const ExecutionServices& services,
                                         const git::GitContext& ctx,
                                         std::string_view repository_id,
                                         OperationRecord operation, VntError failure,
                                         std::string_view before_state_hash);
// Restores refs, the upstreams the operation journaled as unset (`unset_upstreams`, each
// while its branch has none of its own), HEAD, index, staged and working-tree changes and the
// untracked files that are missing now from one checkpoint folder; stops at the first error,
// keeping what was restored before it. Working-tree changes or an upstream that cannot be put
// back are an error too. The answer: what was left as it is on purpose (a branch with an
// upstream of its own again, a file the operation brought in that changed since).
Result<std::vector<std::string>> rollback_steps(const checkpoint::CheckpointStore& store,
                                                const git::GitContext& ctx, std::string_view repository_id,
                                                std::string_view checkpoint_id,
                                                const std::vector<restore::UnsetUpstream>& unset_upstreams);
// Writes `captured` as the repository's index the way Git does (through "index.lock").
// An index lock in place refuses the write (VNT-OPERATION-0012) unless the index already
// holds `captured`.
Result<void> restore_index_file(const std::filesystem::path& git_dir, std::string_view captured);
// "git apply" (with "--cached" for the index) of a patch from a private scratch file of the
// store. A blank or absent patch is skipped. Best effort: nothing stops on a failure, but the
// answer says whether the patch went in, so that the caller can report it.
bool apply_patch_best_effort(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                             std::string_view repository_id,
                             const std::optional<std::string>& patch, bool cached);

}  // namespace vnt::orchestrator::exec
