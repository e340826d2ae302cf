// After the last step: the checks every operation gets, the movements the preview promised,
// and the status that the records add up to. Nothing here moves a ref or touches the index.
#include <map>
#include <optional>
#include <string>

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

Result<git::RepositoryStatus> CheckRun::status() const {
  VNT_TRY(const git::GitOutput& out, status_read.get());
  return git::parse_porcelain_v2_status(out.stdout_bytes);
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

TreeCheck check_working_tree(const git::GitContext& ctx,
                             const tasks::SharedPart<Result<git::GitOutput>>& status) {
  // The status is read while the layout is: in a bare repository its answer is not used.
  auto layout = git::probe_repository_layout(ctx);
  const bool parsed = status.get().has_value();
  if (layout && layout->is_bare) return {"Bare repository remains readable", true, false};
  // A layout that could not be read is no evidence of a bare repository.
  return {"Index and worktree state parse cleanly", layout && parsed, true};
}

using RefListing = std::map<std::string, std::string>;

// Every ref with its object, where Git lists them.
std::optional<RefListing> listed_refs(const git::GitContext& ctx) {
  auto listed = git::ops::list_ref_targets(ctx);
  if (!listed) return std::nullopt;
  RefListing refs;
  for (git::RefTarget& ref : *listed) refs.insert_or_assign(std::move(ref.name), std::move(ref.object_id));
  return refs;
}

// HEAD's commit as rev-parse names it: from the listing where it and the HEAD file settle it.
Result<std::optional<std::string>> read_head(const git::GitContext& ctx,
                                             const std::optional<RefListing>& listing) {
  if (listing)
    if (auto told = git::ops::head_from_listing(ctx, *listing))
      return std::optional<std::string>(std::move(told->commit));
  return gitops::rev_parse_verify(ctx, "HEAD");
}

void check_movements(CheckRun& run, const std::optional<RefListing>& listing) {
  const bool peeled = run.operation.type == OperationType::TagCreate;
  for (const RefMovement& movement : run.preview_movements) {
    if (!movement.after) continue;
    const std::string revision = peeled ? movement.ref + "^{}" : movement.ref;
    // A full ref name the listing holds is the object rev-parse finds first for it.
    std::optional<std::string> value;
    if (!peeled && listing && movement.ref.starts_with("refs/"))
      if (const auto listed = listing->find(movement.ref); listed != listing->end())
        value = listed->second;
    if (!value) value = checks::read_value(gitops::rev_parse_verify(run.ctx, revision));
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
                                             const std::vector<RefMovement>& preview_movements,
                                             bool refs_listed_beside) {
  // The status, the working tree's check and the question whether Git stopped half-way read
  // what no other check writes: they run beside the rest, whose records keep their order.
  const auto reading = tasks::shared_side_by_side(
      [&ctx] { return git::ops::status_porcelain_v2(ctx, false); });
  auto tree = tasks::side_by_side([&ctx, reading] { return check_working_tree(ctx, reading); });
  auto in_progress = tasks::side_by_side([&ctx, reading] {
    return gitops::check_operation_in_progress(ctx, reading.get());
  });
  const std::optional<RefListing> listing =
      refs_listed_beside ? listed_refs(ctx) : std::optional<RefListing>();
  const auto head = read_head(ctx, listing);
  CheckRun run{ctx, operation, preview_movements, checks::read_value(head), reading, {}};
  // Git failing to read HEAD is a finding of its own, whatever the type's checks say.
  if (!head)
    run.add("Git could read HEAD: " + head.error().what_happened, false);
  else if (operation_traits(operation.type).checks_head)
    run.add("HEAD resolves to a commit", run.head_commit.has_value());
  // The type's checks and the movements read while the working tree's check still runs; its
  // record keeps its place after HEAD's.
  const std::size_t tree_at = run.results.size();
  checks::check_group(run);
  check_movements(run, listing);
  TreeCheck checked = tree.get();
  if (checked.counts && !checked.passed) run.failed = true;
  run.results.insert(run.results.begin() + static_cast<std::ptrdiff_t>(tree_at),
                     {std::move(checked.description), checked.passed});
  const OperationStatus status = settle(run, in_progress.get());
  return {status, std::move(run.results)};
}

}  // namespace vnt::orchestrator::exec
