// After the last step: the checks every operation gets, the movements the preview promised,
// and the status that the records add up to. Nothing here moves a ref or touches the index.
#include "exec/postcondition_checks.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/operation_traits.h"
#include "vantorel/operation-orchestrator/parameters.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::orchestrator::exec {
namespace checks {

void CheckRun::add(std::string description, bool passed) {
  if (!passed) failed = true;
  note(std::move(description), passed);
}

void CheckRun::note(std::string description, bool passed) {
  results.push_back({std::move(description), passed});
}

std::optional<std::string> CheckRun::raw(std::string_view key) const {
  return gitops::param_raw(operation.input_parameters, key);
}

std::string CheckRun::raw_or_empty(std::string_view key) const {
  return raw(key).value_or(std::string());
}

std::optional<std::string> CheckRun::trimmed(std::string_view key) const {
  auto value = raw(key);
  if (!value) return std::nullopt;
  return std::string(text::trim_unicode_whitespace(*value));
}

bool CheckRun::flag(std::string_view key) const {
  return gitops::param_flag(operation.input_parameters, key);
}

}  // namespace checks

namespace {

using checks::CheckRun;

constexpr std::string_view kStoppedText =
    "Stopped for conflict resolution: the repository shows an operation in progress. Resolve "
    "and continue, or abort from the journal's rollback plan.";

// The working tree's record, and whether it counts (a note does not).
struct TreeCheck {
  std::string description;
  bool passed = false;
  bool counts = true;
};

TreeCheck check_working_tree(const git::GitContext& ctx) {
  // The status is read while the layout is: in a bare repository its answer is not used.
  auto status = tasks::side_by_side([&ctx] { return git::ops::status_porcelain_v2(ctx, false); });
  auto layout = git::probe_repository_layout(ctx);
  const bool parsed = status.get().has_value();
  if (layout && layout->is_bare) return {"Bare repository remains readable", true, false};
  // A layout that could not be read is no evidence of a bare repository.
  return {"Index and worktree state parse cleanly", layout && parsed, true};
}

void check_movements(CheckRun& run) {
  const bool peeled = run.operation.type == OperationType::TagCreate;
  for (const RefMovement& movement : run.preview_movements) {
    if (!movement.after) continue;
    const std::string revision = peeled ? movement.ref + "^{}" : movement.ref;
    const std::optional<std::string> value = checks::read_value(gitops::rev_parse_verify(run.ctx, revision));
    const std::string verb = peeled ? "resolves to" : "moved to";
    run.add(movement.ref + " " + verb + " " + gitops::short_oid(movement.after),
            value && *value == *movement.after);
  }
}

bool leaves_work_alone(OperationType type) {
  switch (type) {
    case OperationType::Stage:
    case OperationType::Unstage:
    case OperationType::Fetch:
    case OperationType::Push:
    case OperationType::ForcePush:
    case OperationType::RemoteAdd:
    case OperationType::RemoteRename:
    case OperationType::RemoteSetUrl:
    case OperationType::RemoteRemove:
    case OperationType::RemotePrune:
    case OperationType::RemoteBranchDelete:
    case OperationType::BranchCreate:
    case OperationType::BranchSetUpstream:
    case OperationType::BranchUnsetUpstream:
    case OperationType::LostWorkRecover:
    case OperationType::TagCreate:
    case OperationType::TagDelete:
    case OperationType::WorktreeLock:
    case OperationType::WorktreeUnlock:
    case OperationType::WorktreePrune:
    case OperationType::Maintenance: return true;
    default: return false;
  }
}

OperationStatus settle(CheckRun& run, const Result<bool>& in_progress) {
  if (!in_progress) {
    // Whether Git stopped half-way is unknown, so the operation cannot be called done.
    run.add("Git could tell whether an operation is still under way: " +
                in_progress.error().fmt_display(),
            false);
    return OperationStatus::RequiresIntervention;
  }
  // An operation that leaves HEAD, the index and the working tree alone (staging whole files,
  // a fetch, a push, a branch or remote setting) beside a stopped merge or rebase leaves that
  // one as it was: it did not stop itself.
  const bool beside = leaves_work_alone(run.operation.type);
  if (!*in_progress || beside)
    return run.failed ? OperationStatus::RequiresIntervention : OperationStatus::Succeeded;
  const bool expected =
      operation_traits(run.operation.type).conflicts == ConflictStop::WhileInProgress;
  run.note(std::string(kStoppedText), expected);
  return expected && !run.failed ? OperationStatus::PartiallySucceeded
                                 : OperationStatus::RequiresIntervention;
}

}  // namespace

PostconditionOutcome validate_postconditions(const git::GitContext& ctx,
                                             OperationRecord& operation,
                                             const std::vector<RefMovement>& preview_movements) {
  // The working tree's check and the question whether Git stopped half-way read what no
  // other check reads nor writes: they run beside the rest, whose records keep their order.
  auto tree = tasks::side_by_side([&ctx] { return check_working_tree(ctx); });
  auto in_progress =
      tasks::side_by_side([&ctx] { return gitops::check_operation_in_progress(ctx); });
  const auto head = gitops::rev_parse_verify(ctx, "HEAD");
  CheckRun run{ctx, operation, preview_movements, checks::read_value(head), {}};
  // Git failing to read HEAD is a finding of its own, whatever the type's checks say.
  if (!head)
    run.add("Git could read HEAD: " + head.error().what_happened, false);
  else if (operation_traits(operation.type).checks_head)
    run.add("HEAD resolves to a commit", run.head_commit.has_value());
  // The type's checks and the movements read while the working tree's check still runs; its
  // record keeps its place after HEAD's.
  const std::size_t tree_at = run.results.size();
  checks::check_group(run);
  check_movements(run);
  TreeCheck checked = tree.get();
  if (checked.counts && !checked.passed) run.failed = true;
  run.results.insert(run.results.begin() + static_cast<std::ptrdiff_t>(tree_at),
                     {std::move(checked.description), checked.passed});
  const OperationStatus status = settle(run, in_progress.get());
  return {status, std::move(run.results)};
}

}  // namespace vnt::orchestrator::exec
