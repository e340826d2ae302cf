// The one facade through which the application core plans, cancels and (through execution)
// runs operations: it holds the journal's database handle, the checkpoint retention, the
// sink through which progress reaches the user interface and the hooks the core installs;
// it serialises mutations per repository with an in-process lease and keeps the registry of
// cancellations that arrive while an operation runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/parameters.h"
#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::orchestrator::restore {
struct RestoreRequest;
}

namespace vnt::orchestrator {

class DeferredWork;

struct ExecutionServices;

// Where a running operation stands, as the user interface shows it.
struct ProgressStep {
  uint32_t sequence = 0;
  uint32_t total = 0;
  std::string label;
  friend bool operator==(const ProgressStep&, const ProgressStep&) = default;
};

struct OperationProgress {
  std::string operation_id;
  OperationStatus status = OperationStatus::Requested;
  std::optional<uint32_t> percent;
  std::optional<std::string> phase;
  std::optional<ProgressStep> step;
  std::optional<std::string> log_line;
  friend bool operator==(const OperationProgress&, const OperationProgress&) = default;
};

// Implemented by the application core. Calls may come from any thread; a delivery failure
// is the sink's own concern.
class OperationEventSink {
 public:
  virtual ~OperationEventSink() = default;
  virtual void progress(const OperationProgress& event) = 0;
  // `operation_id` names the operation that changed the repository.
  virtual void repository_changed(const std::string& repository_id,
                                  const std::string& operation_id) = 0;
};

// Receives every executed operation's journaled record after its outcome is stored.
class PolicyAuditSink {
 public:
  virtual ~PolicyAuditSink() = default;
  virtual void record(const std::string& repository_id, const OperationRecord& record) = 0;
};

// The files outside the index under the given paths (files or folders, repository-relative,
// Git's bytes) that the standard capsule's archive of that scope would leave out, as Git's
// bytes: the checkpoint capture's own selection.
using CapsuleArchiveOmissions = std::function<Result<std::vector<std::string>>(
    const git::GitContext& ctx, const std::vector<std::string>& untracked_paths,
    checkpoint::UntrackedScope scope)>;

// The checkpoint capture's own selection, limited to the given paths: what an orchestrator
// uses until another selection is installed.
Result<std::vector<std::string>> capsule_archive_omissions(
    const git::GitContext& ctx, const std::vector<std::string>& untracked_paths,
    checkpoint::UntrackedScope scope);

// "{n} file(s) are deleted without a copy in the checkpoint: {the first ten in their byte
// forms, joined by ", "}", or none when every file is kept.
std::optional<std::string> deleted_without_copy_warning(const std::vector<std::string>& omitted);

// A set of ids that any thread may change: the repositories with a mutation in flight, the
// running operations whose cancellation was requested in this process.
class IdSet {
 public:
  // False when the id was there already.
  bool insert(const std::string& id);
  void erase(const std::string& id);
  bool contains(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ids_;
};

// One repository held for one mutation. Destroying the lease frees the repository; a
// moved-from lease holds nothing.
class RepositoryLease {
 public:
  RepositoryLease(std::string repository_id, std::shared_ptr<IdSet> busy);
  ~RepositoryLease();
  RepositoryLease(RepositoryLease&& other) noexcept;
  RepositoryLease& operator=(RepositoryLease&& other) noexcept;
  RepositoryLease(const RepositoryLease&) = delete;
  RepositoryLease& operator=(const RepositoryLease&) = delete;

  const std::string& repository_id() const { return repository_id_; }

 private:
  void release();
  std::string repository_id_;
  std::shared_ptr<IdSet> busy_;
};

// A plan request as the journal compares it: the effective type ("commit" with a true
// "amend" flag is "amend"), a working copy of the parameters for planning to complete, and
// the compact JSON text {"type","intent","parameters"} of the request as received.
struct CanonicalPlanRequest {
  OperationType type = OperationType::Commit;
  ParameterMap parameters;
  std::string text;
};

// The policy hook's answer to one plan, and the hook that gave it (execution records
// approvals through the same hook).
struct PolicyConsultation {
  policy::PolicyEvaluation outcome;
  std::shared_ptr<policy::PolicyHook> hook;
};

class OperationOrchestrator {
 public:
  // `checkpoint_retention_days` is given to every safety checkpoint (none: no retention end).
  // Without a flight recorder, executed operations leave no flight event.
  OperationOrchestrator(checkpoint::CheckpointStore checkpoints, store::AppStore journal,
                        std::optional<flight::FlightRecorder> flight_recorder,
                        std::optional<uint32_t> checkpoint_retention_days,
                        std::shared_ptr<OperationEventSink> events);
  // Work that operations left for later ends first (what still waits gives way).
  ~OperationOrchestrator();
  OperationOrchestrator(const OperationOrchestrator&) = delete;
  OperationOrchestrator& operator=(const OperationOrchestrator&) = delete;

  // Installed once by the core before the orchestrator is shared; each replaces (and
  // releases) the one installed before.
  void set_branch_lease_source(std::shared_ptr<policy::BranchLeaseSource> source);
  void set_policy_hook(std::shared_ptr<policy::PolicyHook> hook);
  void set_policy_audit_sink(std::shared_ptr<PolicyAuditSink> sink);
  // Lets a discard plan name the files its checkpoint will not keep; the capture's own
  // selection (`capsule_archive_omissions`) until another is installed.
  void set_capsule_archive_omissions(CapsuleArchiveOmissions omissions);

  // The UTC clock execution reads for its own times (confirmation age, start and end); the
  // wall clock until another is installed.
  void set_clock(std::function<std::string()> now_utc);
  std::string now_text() const;

  const checkpoint::CheckpointStore& checkpoint_store() const { return checkpoints_; }
  const store::AppStore& journal() const { return journal_; }
  const std::optional<flight::FlightRecorder>& flight_recorder() const { return flight_; }
  std::optional<uint32_t> checkpoint_retention_days() const { return retention_days_; }
  const std::shared_ptr<OperationEventSink>& event_sink() const { return events_; }
  const std::shared_ptr<policy::BranchLeaseSource>& branch_lease_source() const {
    return lease_source_;
  }
  const std::shared_ptr<policy::PolicyHook>& policy_hook() const { return policy_hook_; }

  // What execution and restoration use of this orchestrator, borrowed from it (see
  // services.h); a fresh value per call, so it sees the hooks installed by then.
  ExecutionServices services() const;

  // The repository for one mutation, or VNT-OPERATION-0001 (operation_in_flight_error)
  // while another lease holds it. Ids compare exactly as given.
  Result<RepositoryLease> acquire_repository_lease(std::string_view repository_id);

  // Cancels an operation awaiting confirmation at once (one progress event, "Cancelled
  // before execution"), or records the request for a running one, which execution reads
  // before Git starts and between steps. Refuses an LFS fetch that is executing or
  // validating and an operation that already finished; VNT-OPERATION-0404 for an unknown id.
  Result<void> cancel_operation(std::string_view operation_id);
  // True when a cancellation was requested in this process or, from the journal's flag,
  // by an earlier one.
  Result<bool> cancellation_requested(std::string_view operation_id);
  // Forgets the request, here and in the journal.
  Result<void> clear_cancellation(std::string_view operation_id);

  // The preview of one operation on the repository: its exact commands, preconditions, risk,
  // texts and rollback plan. Reads the repository only and uses no clock and no random
  // value, so the same inputs on an unchanged repository give the same preview. Fails with
  // the step builder's refusal (unchanged), a plan rule's own error, or VNT-OPERATION-0002
  // for a commit with "amend" true, a type that cannot be planned, or a plan without risk.
  Result<OperationPreview> build_preview(const git::GitContext& ctx, OperationType type,
                                         std::string_view intent,
                                         const ParameterMap& parameters) const;

  // --- Plan requests (one operation per repository and request id) ---------------------

  // Refuses a request for another repository than the resolved one, then a request id that
  // is not 1-128 ASCII letters, digits, "-" or "_" (VNT-OPERATION-0002, unmarked).
  static Result<CanonicalPlanRequest> canonical_plan_request(
      std::string_view resolved_repository_id, const PlanOperationRequest& request);
  // The preview stored for an earlier identical request; none when the request id is new;
  // the journal's mismatch error when it was used for other content.
  Result<std::optional<OperationPreview>> find_reserved_plan(
      std::string_view resolved_repository_id, const PlanOperationRequest& request) const;
  // Plans, journals and reserves the request, or replays the stored preview without running
  // Git. Every error before the journal is marked as a planning error; the journal's own
  // errors come back unchanged. Two concurrent identical requests get one operation.
  Result<OperationPreview> plan_operation(const git::GitContext& ctx,
                                          std::string_view resolved_repository_id,
                                          const PlanOperationRequest& request) const;
  // The journal record of a newly planned operation ("awaiting-confirmation", a new id).
  // Commit and amend must carry their reviewed paths as a JSON string array,
  // "rawExpectedStagedPaths" (byte forms) or "expectedStagedPaths" (texts); the record's
  // paths are their byte forms.
  static Result<OperationRecord> planned_operation_record(std::string_view repository_id,
                                                          OperationType type,
                                                          std::string_view intent,
                                                          const ParameterMap& parameters,
                                                          const OperationPreview& preview);
  // "operation_execute": runs the preview the user confirmed (taking the repository's lease).
  Result<OperationRecord> execute_operation(const git::GitContext& ctx,
                                            std::string_view repository_id,
                                            const ExecuteOperationRequest& request);
  // Plans (or replays) and runs the operation at once. A request whose operation already
  // finished returns its stored record; one under way is VNT-OPERATION-0404 with details.
  Result<OperationRecord> execute_direct_operation(const git::GitContext& ctx,
                                                   std::string_view repository_id,
                                                   const PlanOperationRequest& request);
  // Plan, journal and run without a reservation. An operation that execution never claimed
  // is marked "failed" before the execution error is returned.
  Result<OperationRecord> plan_and_execute_leased(const RepositoryLease& lease,
                                                  const git::GitContext& ctx,
                                                  std::string_view repository_id,
                                                  OperationType type, std::string_view intent,
                                                  const ParameterMap& parameters);
  Result<OperationRecord> plan_and_execute_unleased(const git::GitContext& ctx,
                                                    std::string_view repository_id,
                                                    OperationType type, std::string_view intent,
                                                    const ParameterMap& parameters);
  // Like the unleased form (confirmed on the user's behalf, so not a direct execution and
  // not refused above safe), but under a lease the caller already holds for a longer piece
  // of work: a repair, maintenance task or series of commits keeps other operations out
  // between its runs. Refuses a lease of another repository.
  Result<OperationRecord> plan_and_execute_under_lease(const RepositoryLease& lease,
                                                       const git::GitContext& ctx,
                                                       std::string_view repository_id,
                                                       OperationType type,
                                                       std::string_view intent,
                                                       const ParameterMap& parameters);

  // What the program's own writes outside an operation (a clone's checkout) call once they
  // are done with a repository: it leaves the refresh of the index an operation would leave
  // for later (see exec's IndexSettle), under the repository's lease taken at the call
  // (nothing is left when another holds it), journaling nothing. The callable may outlive
  // this orchestrator; it does nothing once the orchestrator has ended.
  std::function<void(const git::GitContext& ctx, const std::string& repository_id)>
  index_refresh_after_own_write() const;

  // Restores the repository from a checkpoint, a capsule or a flight event (see restore.h);
  // the result or error of the restore, unchanged.
  Result<OperationRecord> restore(const git::GitContext& ctx,
                                  const restore::RestoreRequest& request);

  // --- Pinned parameters and commit checks (on the planner's working copy) --------------

  // Push: "leaseBasis" set to the remote-tracking commit, unless tags are pushed, a basis is
  // given, or there is no such commit (then nothing is set). Fails when Git cannot answer.
  static Result<void> push_parameters(const git::GitContext& ctx, OperationType type,
                                      ParameterMap& parameters);
  // Stash apply, branch and drop: "stashOid" set to the entry's commit when it resolves;
  // fails when Git cannot answer.
  static Result<void> stash_parameters(const git::GitContext& ctx, OperationType type,
                                       ParameterMap& parameters);
  // Commit and amend: refuses a plan whose reviewed basis (staged paths, HEAD ref, HEAD
  // commit, trees) moved, and writes the observed basis into the parameters.
  static Result<void> check_commit_request(const git::GitContext& ctx, OperationType type,
                                           ParameterMap& parameters);

  // Asks the installed policy hook about the plan and writes its answer into the preview
  // (texts appended; a block sets the risk to blocked). None, and no Git run, without a
  // hook. Fails when Git cannot say which branch and upstream the hook is asked about.
  Result<std::optional<PolicyConsultation>> evaluate_policies(const git::GitContext& ctx,
                                                              OperationType type,
                                                              const ParameterMap& parameters,
                                                              OperationPreview& preview) const;

 private:
  // Runs a journaled operation confirmed now (direct: no separate confirmation;
  // take_lease: take the repository's lease for the run).
  Result<OperationRecord> run_execution(const git::GitContext& ctx,
                                        std::string_view repository_id,
                                        std::string_view operation_id, bool direct,
                                        bool take_lease);
  Result<OperationRecord> plan_and_execute(const git::GitContext& ctx,
                                           std::string_view repository_id, OperationType type,
                                           std::string_view intent,
                                           const ParameterMap& parameters, bool direct,
                                           bool take_lease);

  checkpoint::CheckpointStore checkpoints_;
  store::AppStore journal_;
  std::optional<flight::FlightRecorder> flight_;
  std::optional<uint32_t> retention_days_;
  std::shared_ptr<OperationEventSink> events_;
  std::shared_ptr<IdSet> busy_;
  // Written through the services value of a const orchestrator too; it locks itself.
  mutable IdSet pending_cancellations_;
  std::shared_ptr<policy::BranchLeaseSource> lease_source_;
  std::shared_ptr<policy::PolicyHook> policy_hook_;
  std::shared_ptr<PolicyAuditSink> audit_sink_;
  CapsuleArchiveOmissions archive_omissions_;
  std::function<std::string()> clock_;
  // Ended first (its work may use what the members above hold); shared with the work the
  // program's own writes outside an operation leave (index_refresh_after_own_write).
  std::shared_ptr<DeferredWork> deferred_;
};

}  // namespace vnt::orchestrator
