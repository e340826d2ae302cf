// The operation model: the closed sets of values that describe an operation (its type,
// lifecycle status, initiator, origin, risk, its steps' states) and the records of its plan
// and its journal entry. Enumerated values travel and are stored only as their kebab-case
// texts. The JSON forms are fixed here: keys follow declaration order, an absent optional
// is left out (never null), and reading is strict with the reader's exact texts (see
// vantorel/json/json.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/value.h"

namespace vnt {

enum class OperationType {
  Commit,
  Amend,
  Stage,
  Unstage,
  Discard,
  Checkout,
  SwitchBranch,
  BranchCheckoutRemote,
  BranchCreate,
  BranchDelete,
  BranchRename,
  BranchSetUpstream,
  BranchUnsetUpstream,
  LostWorkRecover,
  TagCreate,
  TagDelete,
  Fetch,
  Pull,
  Push,
  ForcePush,
  RemoteAdd,
  RemoteRename,
  RemoteSetUrl,
  RemoteRemove,
  RemotePrune,
  RemoteBranchDelete,
  Merge,
  Rebase,
  InteractiveRebase,
  CherryPick,
  Revert,
  OperationContinue,
  OperationSkip,
  OperationAbort,
  Reset,
  Restore,
  Clean,
  StashCreate,
  StashApply,
  StashBranch,
  StashDrop,
  StashClear,
  WorktreeCreate,
  WorktreeRemove,
  WorktreeLock,
  WorktreeUnlock,
  WorktreePrune,
  SubmoduleUpdate,
  LfsFetch,
  CapsuleCreate,
  CapsuleRestore,
  Repair,
  Maintenance,
  AgentSession,
  ChangeSetSync,
  Clone,
  Init,
};

enum class OperationStatus {
  Requested,
  Preflighted,
  Checkpointing,
  Ready,
  Simulating,
  AwaitingConfirmation,
  Executing,
  Validating,
  Succeeded,
  PartiallySucceeded,
  Failed,
  RolledBack,
  Compensated,
  RequiresIntervention,
  Cancelled,
};

enum class OperationInitiator { User, External, Agent, Automation };
enum class OperationOrigin { Desktop, TerminalIntegration, Provider, Api, Unknown };
enum class RiskLevel { Informational, Safe, Caution, Destructive, Blocked };
enum class StepStatus { Pending, Started, Completed, Skipped, Failed };
enum class CancellationBehavior { SafeAnytime, SafeBeforeStart, NonCancellable };
// Whether a step belongs to the plan or to the run. Stored only as the step rows' phase
// text ("planned", "executed"); it has no JSON form.
enum class OperationPhase { Planned, Executed };

// How sure the planner is of a preview as a whole.
enum class Confidence { Low, Medium, High, Confirmed };
// How far the predicted effect was rehearsed: fully reproduced locally, rehearsed with
// remote hooks or policies possibly differing, predicted only, or not possible now.
enum class SimulationConfidence { Deterministic, High, Advisory, Unavailable };

// A condition an operation needs, and whether it held when checked.
struct Precondition {
  std::string description;
  bool satisfied = false;
  friend bool operator==(const Precondition&, const Precondition&) = default;
};

// One check made after an operation ran.
struct ValidationResult {
  std::string description;
  bool passed = false;
  friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
};

// A reference's object id before and after an operation; none where it had or has none.
struct RefMovement {
  std::string ref;
  std::optional<std::string> before;
  std::optional<std::string> after;
  friend bool operator==(const RefMovement&, const RefMovement&) = default;
};

struct RollbackPlan {
  bool available = false;
  std::optional<std::string> checkpoint_id;
  std::optional<std::string> retention_until;  // UTC timestamp text
  std::vector<std::string> steps;
  std::optional<std::string> limitations;
  friend bool operator==(const RollbackPlan&, const RollbackPlan&) = default;
};

// A commit the operation would leave unreachable.
struct UnreachableCommit {
  std::string oid;
  std::string subject;
  bool reachable_elsewhere = false;
  friend bool operator==(const UnreachableCommit&, const UnreachableCommit&) = default;
};

// A commit the operation replaces by a new one.
struct RewrittenCommit {
  std::string before;
  std::string after;
  std::string subject;
  friend bool operator==(const RewrittenCommit&, const RewrittenCommit&) = default;
};

// Another way to the user's goal, offered beside the planned operation.
struct OperationAlternative {
  std::string label;
  std::string description;
  std::optional<bool> recommended;
  friend bool operator==(const OperationAlternative&, const OperationAlternative&) = default;
};

// The planner's statement of one planned operation, stored once as the operation's plan
// and never updated, so that the executor runs what the user confirmed.
struct OperationPreview {
  std::optional<std::string> operation_id;
  std::string intent;
  OperationType operation_type = OperationType::Commit;
  RiskLevel risk_level = RiskLevel::Safe;
  std::string summary;
  std::vector<Precondition> preconditions;
  std::vector<RefMovement> ref_movements;
  std::vector<UnreachableCommit> commits_unreachable;
  std::vector<RewrittenCommit> commits_rewritten;
  std::vector<std::string> files_overwritten;
  std::vector<std::string> files_deleted;
  std::vector<std::string> files_conflicted;
  std::string working_tree_implication;
  std::optional<std::string> remote_implication;
  std::vector<std::string> provider_policy_warnings;
  std::vector<std::string> exact_commands;
  std::string checkpoint_scope;
  RollbackPlan rollback_plan;
  SimulationConfidence simulation_confidence = SimulationConfidence::Unavailable;
  std::optional<std::string> simulation_limitations;
  // None and an empty list are different answers: "not asked" and "there are none".
  std::optional<std::vector<OperationAlternative>> alternatives;
  Confidence confidence = Confidence::Low;
  friend bool operator==(const OperationPreview&, const OperationPreview&) = default;
};

// A request to plan one operation, as the user interface sends it. Reading checks JSON kinds
// and the type's text only; the planner judges the values.
struct PlanOperationRequest {
  std::string request_id;
  std::string repository_id;
  OperationType type = OperationType::Commit;
  std::string intent;
  // Every value a text; none and an empty map are different requests.
  std::optional<std::map<std::string, std::string>> parameters;
  friend bool operator==(const PlanOperationRequest&, const PlanOperationRequest&) = default;
};

// The user's confirmation of a planned operation: which one, and when it was confirmed
// (UTC timestamp text, checked by execution).
struct ExecuteOperationRequest {
  std::string operation_id;
  std::string confirmed_at;
  friend bool operator==(const ExecuteOperationRequest&, const ExecuteOperationRequest&) = default;
};

// One step of an operation in one phase.
struct OperationStepRecord {
  std::uint32_t sequence = 0;
  std::string step_type;
  StepStatus status = StepStatus::Pending;
  std::optional<std::string> redacted_command;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> result_summary;
  CancellationBehavior cancellation_behavior = CancellationBehavior::SafeAnytime;
  friend bool operator==(const OperationStepRecord&, const OperationStepRecord&) = default;
};

// One Git command an operation ran. Texts are stored as given: the caller shortens and
// redacts them first.
struct CommandRecord {
  std::vector<std::string> argv;
  std::string cwd;
  std::string git_version;
  std::string backend;
  std::optional<std::int32_t> exit_code;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::string> stdout_summary;
  std::optional<std::string> stderr_summary;
  friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

// How far a running operation has come; shown live, never journaled.
struct ProgressMarker {
  std::uint8_t percent = 0;
  std::string phase;
  friend bool operator==(const ProgressMarker&, const ProgressMarker&) = default;
};

// One journaled operation. `change_set_id` and `progress` are never stored, so a record
// read back from the journal has neither.
struct OperationRecord {
  std::string id;
  std::optional<std::string> repository_id;
  std::optional<std::string> change_set_id;
  OperationType type = OperationType::Commit;
  std::string intent;
  OperationInitiator initiator = OperationInitiator::User;
  OperationOrigin origin = OperationOrigin::Desktop;
  RiskLevel risk_level = RiskLevel::Safe;
  std::optional<std::string> recipe_version;
  std::vector<Precondition> preconditions;
  std::map<std::string, std::string> input_parameters;
  std::vector<RefMovement> affected_refs;
  std::vector<std::string> affected_paths;
  std::optional<std::string> checkpoint_id;
  std::optional<std::string> simulation_id;
  std::vector<OperationStepRecord> planned_steps;
  std::vector<OperationStepRecord> executed_steps;
  std::vector<CommandRecord> command_records;
  std::string started_at;  // UTC timestamp text
  std::optional<std::string> completed_at;
  std::vector<ValidationResult> validation_results;
  RollbackPlan rollback_plan;
  OperationStatus status = OperationStatus::Requested;
  std::optional<std::string> redacted_error;
  std::optional<ProgressMarker> progress;
  friend bool operator==(const OperationRecord&, const OperationRecord&) = default;
};

}  // namespace vnt
