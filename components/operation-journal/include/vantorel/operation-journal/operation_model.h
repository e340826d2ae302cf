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

#include "vantorel/json/json.h"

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

template <>
struct vnt::json::Enum<vnt::OperationType> {
  static constexpr std::string_view texts[] = {
      "commit", "amend", "stage", "unstage", "discard", "checkout", "switch-branch",
      "branch-checkout-remote", "branch-create", "branch-delete", "branch-rename",
      "branch-set-upstream", "branch-unset-upstream", "lost-work-recover", "tag-create",
      "tag-delete", "fetch", "pull", "push", "force-push", "remote-add", "remote-rename",
      "remote-set-url", "remote-remove", "remote-prune", "remote-branch-delete", "merge",
      "rebase", "interactive-rebase", "cherry-pick", "revert", "operation-continue",
      "operation-skip", "operation-abort", "reset", "restore", "clean", "stash-create",
      "stash-apply", "stash-branch", "stash-drop", "stash-clear", "worktree-create",
      "worktree-remove", "worktree-lock", "worktree-unlock", "worktree-prune",
      "submodule-update", "lfs-fetch", "capsule-create", "capsule-restore", "repair",
      "maintenance", "agent-session", "change-set-sync", "clone", "init"};
  static_assert(std::size(texts) == static_cast<std::size_t>(vnt::OperationType::Init) + 1);
};

template <>
struct vnt::json::Enum<vnt::OperationStatus> {
  static constexpr std::string_view texts[] = {
      "requested", "preflighted", "checkpointing", "ready", "simulating",
      "awaiting-confirmation", "executing", "validating", "succeeded", "partially-succeeded",
      "failed", "rolled-back", "compensated", "requires-intervention", "cancelled"};
  static_assert(std::size(texts) == static_cast<std::size_t>(vnt::OperationStatus::Cancelled) + 1);
};

template <>
struct vnt::json::Enum<vnt::OperationInitiator> {
  static constexpr std::string_view texts[] = {"user", "external", "agent", "automation"};
};
template <>
struct vnt::json::Enum<vnt::OperationOrigin> {
  static constexpr std::string_view texts[] = {"desktop", "terminal-integration", "provider",
                                               "api", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::RiskLevel> {
  static constexpr std::string_view texts[] = {"informational", "safe", "caution",
                                               "destructive", "blocked"};
};
template <>
struct vnt::json::Enum<vnt::StepStatus> {
  static constexpr std::string_view texts[] = {"pending", "started", "completed", "skipped",
                                               "failed"};
};
template <>
struct vnt::json::Enum<vnt::CancellationBehavior> {
  static constexpr std::string_view texts[] = {"safe-anytime", "safe-before-start",
                                               "non-cancellable"};
};
template <>
struct vnt::json::Enum<vnt::Confidence> {
  static constexpr std::string_view texts[] = {"low", "medium", "high", "confirmed"};
};
template <>
struct vnt::json::Enum<vnt::SimulationConfidence> {
  static constexpr std::string_view texts[] = {"deterministic", "high", "advisory",
                                               "unavailable"};
};

template <>
struct vnt::json::Record<vnt::Precondition> {
  using T = vnt::Precondition;
  static constexpr std::string_view name = "Precondition";
  static constexpr auto fields = std::tuple{json::required("description", &T::description),
                                            json::required("satisfied", &T::satisfied)};
};

template <>
struct vnt::json::Record<vnt::ValidationResult> {
  using T = vnt::ValidationResult;
  static constexpr std::string_view name = "ValidationResult";
  static constexpr auto fields = std::tuple{json::required("description", &T::description),
                                            json::required("passed", &T::passed)};
};

template <>
struct vnt::json::Record<vnt::RefMovement> {
  using T = vnt::RefMovement;
  static constexpr std::string_view name = "RefMovement";
  static constexpr auto fields =
      std::tuple{json::required("ref", &T::ref), json::optional("before", &T::before),
                 json::optional("after", &T::after)};
};

template <>
struct vnt::json::Record<vnt::RollbackPlan> {
  using T = vnt::RollbackPlan;
  static constexpr std::string_view name = "RollbackPlan";
  static constexpr auto fields = std::tuple{
      json::required("available", &T::available),
      json::optional("checkpointId", &T::checkpoint_id),
      json::optional("retentionUntil", &T::retention_until),
      json::required("steps", &T::steps),
      json::optional("limitations", &T::limitations)};
};

template <>
struct vnt::json::Record<vnt::UnreachableCommit> {
  using T = vnt::UnreachableCommit;
  static constexpr std::string_view name = "UnreachableCommit";
  static constexpr auto fields =
      std::tuple{json::required("oid", &T::oid), json::required("subject", &T::subject),
                 json::required("reachableElsewhere", &T::reachable_elsewhere)};
};

template <>
struct vnt::json::Record<vnt::RewrittenCommit> {
  using T = vnt::RewrittenCommit;
  static constexpr std::string_view name = "RewrittenCommit";
  static constexpr auto fields =
      std::tuple{json::required("before", &T::before), json::required("after", &T::after),
                 json::required("subject", &T::subject)};
};

template <>
struct vnt::json::Record<vnt::OperationAlternative> {
  using T = vnt::OperationAlternative;
  static constexpr std::string_view name = "OperationAlternative";
  static constexpr auto fields = std::tuple{json::required("label", &T::label),
                                            json::required("description", &T::description),
                                            json::optional("recommended", &T::recommended)};
};

template <>
struct vnt::json::Record<vnt::OperationPreview> {
  using T = vnt::OperationPreview;
  static constexpr std::string_view name = "OperationPreview";
  static constexpr auto fields = std::tuple{
      json::optional("operationId", &T::operation_id),
      json::required("intent", &T::intent),
      json::required("operationType", &T::operation_type),
      json::required("riskLevel", &T::risk_level),
      json::required("summary", &T::summary),
      json::required("preconditions", &T::preconditions),
      json::required("refMovements", &T::ref_movements),
      json::required("commitsUnreachable", &T::commits_unreachable),
      json::required("commitsRewritten", &T::commits_rewritten),
      json::required("filesOverwritten", &T::files_overwritten),
      json::required("filesDeleted", &T::files_deleted),
      json::required("filesConflicted", &T::files_conflicted),
      json::required("workingTreeImplication", &T::working_tree_implication),
      json::optional("remoteImplication", &T::remote_implication),
      json::required("providerPolicyWarnings", &T::provider_policy_warnings),
      json::required("exactCommands", &T::exact_commands),
      json::required("checkpointScope", &T::checkpoint_scope),
      json::required("rollbackPlan", &T::rollback_plan),
      json::required("simulationConfidence", &T::simulation_confidence),
      json::optional("simulationLimitations", &T::simulation_limitations),
      json::optional("alternatives", &T::alternatives),
      json::required("confidence", &T::confidence)};
};

// "parameters" is the one member with a default, so the array form may leave it off.
template <>
struct vnt::json::Record<vnt::PlanOperationRequest> {
  using T = vnt::PlanOperationRequest;
  static constexpr std::string_view name = "PlanOperationRequest";
  static constexpr auto fields = std::tuple{
      json::required("requestId", &T::request_id),
      json::required("repositoryId", &T::repository_id),
      json::required("type", &T::type),
      json::required("intent", &T::intent),
      json::defaulted("parameters", &T::parameters)};
};
