// The operations room (src/operations, src/commits): planning, rehearsing, executing and
// restoring operations, with the catalogue kept in step afterwards; and the commits and
// conflict resolutions that run under the repository's lease. The journal's reads,
// cancellation and the policy listings are the journal's, the orchestrator's and the policy
// engine's own (app-core.h hands them out).
#pragma once

#include <string>
#include <string_view>

#include "vantorel/app-core/commit.h"
#include "vantorel/app-core/room.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {

class Operations : Room {
 public:
  explicit Operations(const AppCore& core);

  // The preview stored for an identical earlier request (nothing resolved, planned or
  // written), else resolves the repository and plans, journals and reserves the request.
  Result<OperationPreview> operation_plan(const PlanOperationRequest& request) const;
  // Rebuilds the journaled operation's preview and rehearses it in a scratch folder of the
  // checkpoint store; the journal is not touched. VNT-OPERATION-0404 for an unknown id,
  // VNT-OPERATION-0002 "operation has no repository".
  Result<OperationPreview> operation_simulate(std::string_view operation_id) const;
  // Executes a confirmed operation; a failed or rolled-back one is an answer, not an error.
  // After success a removed worktree's and deinitialised submodules' catalogue entries go;
  // after any record the remotes are refreshed, their access recorded and
  // RepositoryChanged emitted. Those follow-ups are only logged when they fail. An error
  // answered once the operation was claimed (a refused push lease) emits RepositoryChanged
  // too, as does the direct form below.
  Result<OperationRecord> operation_execute(const ExecuteOperationRequest& request) const;
  // Plans and executes in one request; a reserved request whose operation finished is
  // replayed (nothing runs, the event is sent again).
  Result<OperationRecord> operation_execute_direct(const PlanOperationRequest& request) const;

  // Resolves request.repository_id, then restores through the orchestrator; the restore's
  // record or error unchanged. "operation_restore" and "flight_restore" both call it.
  Result<OperationRecord> operation_restore(const orchestrator::restore::RestoreRequest& request) const;
  // The preview the intent engine shows for a type and its parameters, built with the fixed
  // intent text "intent"; the orchestrator's result unchanged.
  Result<OperationPreview> build_intent_preview(const ResolvedRepository& resolved,
                                                OperationType type,
                                                const orchestrator::ParameterMap& parameters) const;

  // -- Commit and conflicts (src/commits) ------------------------------------------------

  // Resolves, checks the request (VNT-OPERATION-0002), takes the repository's lease (busy:
  // VNT-OPERATION-0001 at once), then answers an earlier commit under the same requestId
  // from the journal, or checks the draft against a fresh status and commits. A requestId
  // never commits twice; reused for another payload it is refused.
  Result<CommitResult> repository_commit(std::string_view repository_id,
                                         const CommitRequest& request) const;
  // The draft still matches the repository: object id forms, HEAD's ref and commit, the index
  // tree and the staged paths (in any order). Runs the status capture.
  static Result<void> commit_preconditions_check(const ResolvedRepository& resolved,
                                                 const CommitRequest& request);
  // Git can name the commit's author and committer. Where it cannot, VNT-OPERATION-0001
  // whose recommended action is to set the identity (details name the command,
  // git_author_identity_set); any other failure of the check is Git's.
  static Result<void> commit_identity_check(const git::GitContext& context);
  // Plans and executes the commit under the caller's lease; a reservation lost to a
  // concurrent request is answered by replaying the winner.
  Result<CommitResult> commit_execute(const orchestrator::RepositoryLease& lease,
                                      const ResolvedRepository& resolved,
                                      std::string_view repository_id,
                                      const CommitRequest& request) const;
  // The answer for a request whose id is already reserved by `operation`; runs no Git.
  static Result<CommitResult> commit_request_replay(const CommitRequest& request,
                                                    const OperationRecord& operation);
  // Takes the lease first, then resolves and applies the resolution (the state token and
  // the 1 MiB content limit are checked there); emits RepositoryChanged only on success.
  Result<git::ConflictResolutionResult> repository_resolve_conflict(
      std::string_view repository_id, const git::ConflictResolutionRequest& request) const;

 private:
  const store::AppStore& store_;
  orchestrator::OperationOrchestrator* orchestrator_;
  const flight::FlightRecorder& flight_recorder_;
  flight::RepositoryWatchers* watchers_;
};

}  // namespace vnt::core
