// The JSON forms of the operation model's records: keys, enumeration texts and how absent is
// written. Kept apart from operation_model.h so that only writers and readers of JSON pay for
// the templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model.h"

// Supplies compile-time tables that carry the operation model to and from JSON; they are
// specializations of the JSON library's `Enum` and `Record`, and nothing here runs on its own. An
// enumeration's table lists its texts in enumerator order, and a record's table pairs keys with
// the members they fill, in the order the keys are written. Records nest, as a preview holds a
// rollback plan, and the inner types' tables stand above the outer ones. Code that converts one of
// these types needs its specialization visible first. Stored plans use these forms, so a changed
// key or text also affects data already on disk.
template <>
struct vnt::json::Enum<vnt::OperationType> {
  // Position is the link to the enumerator: `SwitchBranch` has the value 6 and "switch-branch" is
  // the text at index 6. Insert a new text at the same place as its enumerator, or the types after
  // it take their neighbour's text.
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
  // `Init` is the last enumerator with the value 56, so the list must hold 57 texts; a text added
  // or dropped alone stops the build. Only the count is compared, so two swapped texts still
  // compile. A type added after `Init` has to be named here in its place.
  static_assert(std::size(texts) == static_cast<std::size_t>(vnt::OperationType::Init) + 1);
};

template <>
struct vnt::json::Enum<vnt::OperationStatus> {
  // The journal stores a status as its text, so renaming one cuts off rows already written: a
  // claim on an operation whose text names no status fails instead of starting it. Order matters
  // as well: `AwaitingConfirmation` is 5 and takes the sixth text.
  static constexpr std::string_view texts[] = {
      "requested", "preflighted", "checkpointing", "ready", "simulating",
      "awaiting-confirmation", "executing", "validating", "succeeded", "partially-succeeded",
      "failed", "rolled-back", "compensated", "requires-intervention", "cancelled"};
  // `Cancelled` is 14, which calls for 15 texts; a new last status must replace it in this check.
  static_assert(std::size(texts) == static_cast<std::size_t>(vnt::OperationStatus::Cancelled) + 1);
};

template <>
struct vnt::json::Enum<vnt::OperationInitiator> {
  // No size check stands beside this list or the short ones below, so change the enumerator and
  // its text together.
  static constexpr std::string_view texts[] = {"user", "external", "agent", "automation"};
};
template <>
struct vnt::json::Enum<vnt::OperationOrigin> {
  static constexpr std::string_view texts[] = {"desktop", "terminal-integration", "provider",
                                               "api", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::RiskLevel> {
  // The texts follow the enumerators from `Informational` to `Blocked`; "safe" at index 1 is also
  // the level a new record or preview starts with.
  static constexpr std::string_view texts[] = {"informational", "safe", "caution",
                                               "destructive", "blocked"};
};
template <>
struct vnt::json::Enum<vnt::StepStatus> {
  // A step's texts are separate from an operation's: a finished step is "completed" where a
  // finished operation is "succeeded", and "failed" is index 4 here but 10 among the statuses.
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
  // "high" also occurs in `Confidence`, at index 2 there and 1 here. The member's type decides
  // which table applies, so the shared text is not ambiguous.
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
  // A missing key carries meaning: a ref that the operation creates has "ref" and "after" but no
  // "before", and one that it deletes has no "after".
  static constexpr auto fields =
      std::tuple{json::required("ref", &T::ref), json::optional("before", &T::before),
                 json::optional("after", &T::after)};
};

template <>
struct vnt::json::Record<vnt::RollbackPlan> {
  using T = vnt::RollbackPlan;
  static constexpr std::string_view name = "RollbackPlan";
  // "steps" is required even when rollback is impossible, so the smallest plan is
  // {"available":false,"steps":[]}.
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
  // "recommended" has three states: true, false, and no key when the planner said nothing. Making
  // it required would lose the third.
  static constexpr auto fields = std::tuple{json::required("label", &T::label),
                                            json::required("description", &T::description),
                                            json::optional("recommended", &T::recommended)};
};

template <>
struct vnt::json::Record<vnt::OperationPreview> {
  using T = vnt::OperationPreview;
  static constexpr std::string_view name = "OperationPreview";
  // This is the form of the stored plan, which is never rewritten and is read back strictly. A new
  // required key would therefore make plans stored before it unreadable, and `plan_json` would
  // report them as corrupt; an optional key lets them still be read. "alternatives" left out means
  // not asked, while [] means there are none.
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
  // Entry order is also the position in the array form, so "parameters" has to stay last to be
  // left off: ["r1","repo1","stage","Stage a file"] fills the first four members and leaves the
  // map as none. An empty map sent explicitly stays distinct from that.
  static constexpr auto fields = std::tuple{
      json::required("requestId", &T::request_id),
      json::required("repositoryId", &T::repository_id),
      json::required("type", &T::type),
      json::required("intent", &T::intent),
      json::defaulted("parameters", &T::parameters)};
};

// The journal record's forms. The record names its type "type" where the preview says
// "operationType"; "inputParameters" is an ordered map, so its keys come out sorted.
template <>
struct vnt::json::Record<vnt::OperationStepRecord> {
  using T = vnt::OperationStepRecord;
  static constexpr std::string_view name = "OperationStepRecord";
  // The phase is not a key here; a step read from JSON is planned or executed according to the
  // list of the operation record that holds it.
  static constexpr auto fields = std::tuple{
      json::required("sequence", &T::sequence),
      json::required("stepType", &T::step_type),
      json::required("status", &T::status),
      json::optional("redactedCommand", &T::redacted_command),
      json::optional("startedAt", &T::started_at),
      json::optional("completedAt", &T::completed_at),
      json::optional("resultSummary", &T::result_summary),
      json::required("cancellationBehavior", &T::cancellation_behavior)};
};

template <>
struct vnt::json::Record<vnt::CommandRecord> {
  using T = vnt::CommandRecord;
  static constexpr std::string_view name = "CommandRecord";
  // An exit code of 0 is a value and is written as "exitCode":0; the key is missing only when no
  // code was recorded, and "durationMs" works the same way. The sequence that
  // `append_command_record` returns is not part of this form.
  static constexpr auto fields = std::tuple{
      json::required("argv", &T::argv),
      json::required("cwd", &T::cwd),
      json::required("gitVersion", &T::git_version),
      json::required("backend", &T::backend),
      json::optional("exitCode", &T::exit_code),
      json::optional("durationMs", &T::duration_ms),
      json::optional("stdoutSummary", &T::stdout_summary),
      json::optional("stderrSummary", &T::stderr_summary)};
};

template <>
struct vnt::json::Record<vnt::ProgressMarker> {
  using T = vnt::ProgressMarker;
  // The one name in these tables that differs from its C++ type.
  static constexpr std::string_view name = "OperationProgressSnapshot";
  static constexpr auto fields =
      std::tuple{json::required("percent", &T::percent), json::required("phase", &T::phase)};
};

template <>
struct vnt::json::Record<vnt::OperationRecord> {
  using T = vnt::OperationRecord;
  static constexpr std::string_view name = "OperationRecord";
  // "changeSetId" and "progress" are absent from a record read back from the journal, which stores
  // neither, so a reader must not take a missing "progress" to mean that the operation has ended;
  // "status" tells that. The plan and the cancellation flag have no key here either and are
  // fetched through their own journal functions.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::optional("repositoryId", &T::repository_id),
      json::optional("changeSetId", &T::change_set_id),
      json::required("type", &T::type),
      json::required("intent", &T::intent),
      json::required("initiator", &T::initiator),
      json::required("origin", &T::origin),
      json::required("riskLevel", &T::risk_level),
      json::optional("recipeVersion", &T::recipe_version),
      json::required("preconditions", &T::preconditions),
      json::required("inputParameters", &T::input_parameters),
      json::required("affectedRefs", &T::affected_refs),
      json::required("affectedPaths", &T::affected_paths),
      json::optional("checkpointId", &T::checkpoint_id),
      json::optional("simulationId", &T::simulation_id),
      json::required("plannedSteps", &T::planned_steps),
      json::required("executedSteps", &T::executed_steps),
      json::required("commandRecords", &T::command_records),
      json::required("startedAt", &T::started_at),
      json::optional("completedAt", &T::completed_at),
      json::required("validationResults", &T::validation_results),
      json::required("rollbackPlan", &T::rollback_plan),
      json::required("status", &T::status),
      json::optional("redactedError", &T::redacted_error),
      json::optional("progress", &T::progress)};
};
