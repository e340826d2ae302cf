// Routing a restore request, choosing its domains, and the frame every restore from a
// checkpoint or capsule runs in: lease, journal row, fresh capture, domains, final checks.
#include "vantorel/operation-orchestrator/restore.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "exec/deferred_work.h"
#include "exec/restoration.h"
#include "restore/domains.h"
#include "restore/restore_record.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/services.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::orchestrator::restore {
namespace {

using checkpoint::CapsuleDomain;

constexpr CapsuleDomain kRestoreOrder[] = {
    CapsuleDomain::Refs,           CapsuleDomain::Index,          CapsuleDomain::StagedChanges,
    CapsuleDomain::WorkingChanges, CapsuleDomain::UntrackedFiles, CapsuleDomain::OperationState};

bool contains(const std::vector<CapsuleDomain>& domains, CapsuleDomain domain) {
  return std::find(domains.begin(), domains.end(), domain) != domains.end();
}

constexpr std::string_view kUnsetUpstream = "unsetUpstream.";

// What the operation which took this checkpoint journaled that a restore of the captured
// domains alone never undoes: the refs it created, which the undo removes (recovery refs
// under refs/vantorel/ outlive any undo), and the upstream settings it removed.
struct OperationUndo {
  std::vector<RefMovement> created;
  std::vector<UnsetUpstream> upstreams;
};
Result<OperationUndo> undo_of_checkpoint_operation(const ExecutionServices& services,
                                                   const checkpoint::CapsuleRecord& capsule) {
  OperationUndo undo;
  if (!capsule.operation_id) return undo;
  VNT_TRY(auto operation, journal::get_operation(services.journal, *capsule.operation_id));
  if (!operation || operation->checkpoint_id != capsule.id) return undo;
  for (const RefMovement& movement : operation->affected_refs)
    if (!movement.before && movement.after && movement.ref.starts_with("refs/") &&
        !movement.ref.starts_with("refs/vantorel/"))
      undo.created.push_back(movement);
  undo.upstreams = unset_upstreams_of(*operation);
  return undo;
}

// Whether restoring the capsule's refs can leave no commit that a ref or HEAD names now
// unreachable: HEAD is on a branch, no ref is to be removed, and every captured ref is as
// captured, absent now, or moves forward from its value now. The fresh capture then needs no
// bundle: after the restore the refs still reach every commit they reach now.
Result<bool> no_ref_would_be_lost(const ExecutionServices& services, const git::GitContext& ctx,
                                  const std::string& repository_id, const std::string& capsule_id,
                                  const std::vector<RefMovement>& created) {
  if (!created.empty()) return false;
  VNT_TRY(const std::optional<std::string> branch, git::ops::current_branch(ctx));
  if (!branch) return false;
  VNT_TRY(const std::vector<git::RefTarget> now, git::ops::list_ref_targets(ctx));
  std::map<std::string, std::string, std::less<>> current;
  for (const git::RefTarget& ref : now) {
    std::string id = ref.object_id;
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ')) id.pop_back();
    current.emplace(ref.name, std::move(id));
  }
  VNT_TRY(auto captured, services.checkpoints.read_captured_refs(repository_id, capsule_id));
  for (const auto& [name, value] : exec::restoration::first_occurrences(std::move(captured))) {
    if (exec::restoration::symbolic_target(value)) continue;
    const auto it = current.find(name);
    if (it == current.end() || it->second == value) continue;
    if (!git::is_full_object_id(value)) return false;
    VNT_TRY(const bool forward, git::ops::is_ancestor(ctx, it->second, value));
    if (!forward) return false;
  }
  return true;
}

// The files outside the index that the restore's writes can replace, which are all its fresh
// capture needs to archive of them: the restore writes tracked files only at the captured
// index's paths and puts the capsule's untracked files beside what exists. None when either
// index cannot be read here; the capture then archives every untracked file. The two indexes
// read for it are kept for the steps that read them again.
struct IndexesBefore {
  std::optional<exec::restoration::ReadIndex> captured;  // the capsule's
  std::optional<exec::restoration::ReadIndex> now;       // the repository's, before the capture
  std::optional<std::vector<std::string>> replaceable;
};
Result<IndexesBefore> untracked_the_restore_can_replace(const checkpoint::CheckpointStore& store,
                                                        const git::GitContext& ctx,
                                                        const std::string& repository_id,
                                                        const std::string& capsule_id) {
  IndexesBefore out;
  VNT_TRY(std::optional<std::string> captured_bytes,
          store.read_capsule_file(repository_id, capsule_id, "index.original"));
  if (!captured_bytes) return out;
  std::optional<git::ParsedIndex> captured = git::parse_index_file(*captured_bytes);
  if (!captured) return out;
  out.captured = exec::restoration::ReadIndex{std::move(*captured_bytes), std::move(*captured)};
  VNT_TRY(const std::filesystem::path git_dir, git::resolve_git_dir(ctx));
  git::ParsedIndex now;  // without an index file, nothing is tracked
  auto now_bytes = exec::restoration::read_file(git_dir / "index");
  if (now_bytes) {
    std::optional<git::ParsedIndex> parsed = git::parse_index_file(*now_bytes);
    if (!parsed) return out;
    now = std::move(*parsed);
  } else if (now_bytes.error() != ENOENT) {
    return out;
  }
  out.replaceable = exec::restoration::untracked_in_the_way(ctx.working_dir, out.captured->parsed, now);
  if (now_bytes) out.now = exec::restoration::ReadIndex{std::move(*now_bytes), std::move(now)};
  return out;
}

std::string joined_domains(const std::vector<CapsuleDomain>& domains, std::string_view separator) {
  std::string out;
  for (CapsuleDomain domain : domains) {
    if (!out.empty()) out += separator;
    out += checkpoint::domain_text(domain);
  }
  return out;
}

// The restore itself, from its journal row to its final record, under the repository's lease
// which its caller holds.
Result<OperationRecord> restore_under_lease(const ExecutionServices& services,
                                            const git::GitContext& ctx,
                                            const RestoreRequest& request,
                                            const checkpoint::CapsuleRecord& capsule_record,
                                            const std::vector<CapsuleDomain>& selected) {
  const checkpoint::CheckpointStore& store = services.checkpoints;
  const std::string& repository_id = request.repository_id;
  const std::string& capsule_id = capsule_record.id;
  flight::OwnWorkScope own_work(services.recorder(), ctx, repository_id, "a restore",
                                flight::OwnWorkScope::StateBeforeFollows{});
  // The state before the first write, which the outside changes are recorded against, is
  // read beside the checks and the fresh capture: none of them writes what it holds.
  tasks::Part<Result<flight::RepositoryStateSnapshot>> before;
  if (own_work.compares_outside_changes())
    before = tasks::side_by_side([&ctx] { return flight::RepositoryStateSnapshot::capture(ctx); });

  OperationRecord operation = detail::new_restore_operation(repository_id);
  operation.intent =
      "Restore " + joined_domains(request.domains, ", ") + " from " + capsule_id;
  operation.input_parameters["capsuleId"] = capsule_id;
  operation.input_parameters["domains"] = joined_domains(request.domains, ",");
  VNT_TRY_VOID(journal::record_operation(services.journal, operation, std::nullopt));

  OperationUndo undo;
  if (contains(selected, CapsuleDomain::Refs)) {
    auto read = undo_of_checkpoint_operation(services, capsule_record);
    if (!read) return detail::end_after_failure(services, operation, read.error(), false);
    undo = std::move(*read);
  }
  // Without a ref to lose, the object store keeps all a bundle would; a question Git could not
  // answer keeps the bundle.
  checkpoint::CaptureOptions fresh_options;
  const auto kept = no_ref_would_be_lost(services, ctx, repository_id, capsule_id, undo.created);
  fresh_options.bundle = !(kept && *kept);
  // The capture's index and working-tree patch say what the tracked files hold now, which the
  // working-tree step compares with the capsule's instead of reading every file again.
  checkpoint::CaptureReadings fresh_readings;
  fresh_options.readings = &fresh_readings;
  auto indexes = untracked_the_restore_can_replace(store, ctx, repository_id, capsule_id);
  if (!indexes) return detail::end_after_failure(services, operation, indexes.error(), false);
  if (indexes->replaceable) fresh_options.untracked_only = &*indexes->replaceable;
  auto fresh = store.capture(ctx, repository_id, checkpoint::CapsuleType::Standard,
                             "pre-restore " + operation.id, checkpoint::CapsuleCreator::Operation,
                             operation.id, services.retention_days, fresh_options);
  if (before.valid())
    own_work.began_in(before.get());
  else
    own_work.began();
  if (!fresh) return detail::end_after_failure(services, operation, fresh.error(), false);
  operation.checkpoint_id = fresh->id;
  operation.rollback_plan.checkpoint_id = fresh->id;
  push_completed_step(operation, "checkpoint", "fresh checkpoint captured");

  detail::RestoreRun run{store, ctx, repository_id, capsule_id, operation};
  run.created_refs = std::move(undo.created);
  run.unset_upstreams = std::move(undo.upstreams);
  run.index_selected = contains(selected, CapsuleDomain::Index);
  run.working_selected = contains(selected, CapsuleDomain::WorkingChanges);
  run.fresh_capsule_id = fresh->id;
  run.fresh_patch_computed = fresh_readings.unstaged_patch_computed;
  run.captured_index = std::move(indexes->captured);
  run.index_before = std::move(indexes->now);
  for (CapsuleDomain domain : kRestoreOrder) {
    if (!contains(selected, domain)) continue;
    if (auto ran = detail::run_domain(run, domain); !ran)
      return detail::end_after_failure(services, operation, ran.error(), true);
  }

  for (const std::string& note : run.notes) operation.validation_results.push_back({note, true});
  // A read that fails is no proof that HEAD resolves, nor a status that failed of a state
  // that parses.
  bool head_resolves = false;
  bool status_parses = false;
  if (services.recorder()) {
    // The flight recorder takes the state the restore left as its new baseline, status
    // included: that one snapshot, taken after the last write, is also the final status read.
    // It starts at once, HEAD's read beside it.
    auto snapshot =
        tasks::side_by_side([&ctx] { return flight::RepositoryStateSnapshot::capture(ctx); });
    const auto head = gitops::rev_parse_verify(ctx, "HEAD");
    head_resolves = head && head->has_value();
    auto left = snapshot.get();
    if (left) {
      status_parses = left->was_read(flight::SnapshotPart::Status);
      own_work.ended_in(std::move(*left));
    }
  } else {
    // The two final reads are independent: the status, by far the longer, runs beside HEAD's.
    auto status_read =
        tasks::side_by_side([&ctx] { return git::ops::status_porcelain_v2(ctx, false); });
    const auto head = gitops::rev_parse_verify(ctx, "HEAD");
    head_resolves = head && head->has_value();
    status_parses = status_read.get().has_value();
  }
  operation.validation_results.push_back({"HEAD resolves to a commit", head_resolves});
  operation.validation_results.push_back({"Repository state parses cleanly", status_parses});
  if (head_resolves && status_parses && run.conflicts.empty()) {
    operation.status = OperationStatus::Succeeded;
  } else {
    operation.status = OperationStatus::RequiresIntervention;
    operation.redacted_error = "Restore finished with conflicts: " + detail::joined_texts(run.conflicts);
  }
  // No refresh is left for later: the restore puts the index back as the checkpoint kept it,
  // byte for byte, and a refresh would rewrite it (a damaged index put back on purpose came
  // back with a new checksum).
  return detail::finish_restore(services, std::move(operation));
}

Result<OperationRecord> restore_from_capsule(const ExecutionServices& services,
                                             const git::GitContext& ctx,
                                             const RestoreRequest& request,
                                             const std::string& capsule_id) {
  const checkpoint::CheckpointStore& store = services.checkpoints;
  const std::string& repository_id = request.repository_id;
  VNT_TRY(std::optional<checkpoint::CapsuleRecord> capsule,
          store.get_capsule(repository_id, capsule_id));
  if (!capsule) return invalid_request_error("unknown checkpoint \"" + capsule_id + "\"");
  VNT_TRY(checkpoint::CapsuleIntegrity integrity, store.verify_integrity(repository_id, capsule_id));
  if (integrity == checkpoint::CapsuleIntegrity::Corrupt)
    return git_operation_error(
        "restore", "The capsule failed integrity verification (checksum mismatch). It was not used.");
  VNT_TRY(std::vector<CapsuleDomain> selected,
          select_restore_domains(capsule->domains, request.domains));
  VNT_TRY(RepositoryLease lease, services.acquire_repository_lease(repository_id));
  Result<OperationRecord> restored = restore_under_lease(services, ctx, request, *capsule, selected);
  // The lease passes to what an operation before the restore left for later.
  services.deferred.resume(std::move(lease));
  return restored;
}

}  // namespace

void journal_unset_upstream(std::map<std::string, std::string>& parameters,
                            const UnsetUpstream& upstream) {
  const std::string prefix = std::string(kUnsetUpstream) + upstream.branch;
  if (upstream.remote) parameters[prefix + ".remote"] = *upstream.remote;
  if (upstream.merge) parameters[prefix + ".merge"] = *upstream.merge;
}

std::vector<UnsetUpstream> unset_upstreams(const std::map<std::string, std::string>& parameters) {
  std::map<std::string, UnsetUpstream> by_branch;
  for (const auto& [key, value] : parameters) {
    if (!key.starts_with(kUnsetUpstream)) continue;
    const std::string_view rest = std::string_view(key).substr(kUnsetUpstream.size());
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    const std::string branch(rest.substr(0, dot));
    const std::string_view field = rest.substr(dot + 1);
    if (field != "remote" && field != "merge") continue;
    UnsetUpstream& upstream = by_branch[branch];
    upstream.branch = branch;
    (field == "remote" ? upstream.remote : upstream.merge) = value;
  }
  std::vector<UnsetUpstream> out;
  for (auto& [branch, upstream] : by_branch) out.push_back(std::move(upstream));
  return out;
}

std::vector<UnsetUpstream> unset_upstreams_of(const OperationRecord& operation) {
  if (operation.type != OperationType::Repair) return {};
  return unset_upstreams(operation.input_parameters);
}

Result<std::vector<CapsuleDomain>> select_restore_domains(
    const std::vector<CapsuleDomain>& captured, const std::vector<CapsuleDomain>& requested) {
  if (requested.empty())
    return invalid_request_error("choose at least one captured domain to restore");
  if (contains(requested, CapsuleDomain::Complete)) {
    const bool alone = std::all_of(requested.begin(), requested.end(),
                                   [](CapsuleDomain d) { return d == CapsuleDomain::Complete; });
    if (!alone)
      return invalid_request_error("complete restore cannot be combined with individual domains");
    std::vector<CapsuleDomain> all;
    for (CapsuleDomain domain : kRestoreOrder) {
      if (contains(captured, domain)) all.push_back(domain);
    }
    if (all.empty()) return invalid_request_error("this capsule contains no restorable domains");
    return all;
  }
  std::vector<CapsuleDomain> out;
  for (CapsuleDomain domain : requested) {
    if (domain == CapsuleDomain::Config)
      return invalid_request_error(
          "configuration is preserved as redacted evidence and cannot be restored");
    if (!contains(captured, domain))
      return invalid_request_error(std::string(checkpoint::domain_text(domain)) +
                                   " was not captured by this capsule");
    if (!contains(out, domain)) out.push_back(domain);
  }
  return out;
}

void push_completed_step(OperationRecord& operation, std::string_view label,
                         std::optional<std::string> summary) {
  OperationStepRecord step;
  step.sequence = static_cast<std::uint32_t>(operation.executed_steps.size()) + 1;
  step.step_type = std::string(label);
  step.status = StepStatus::Completed;
  step.cancellation_behavior = CancellationBehavior::SafeAnytime;
  step.started_at = now_utc_text();
  step.completed_at = now_utc_text();
  step.result_summary = std::move(summary);
  operation.executed_steps.push_back(std::move(step));
}

Result<OperationRecord> restore_repository(const ExecutionServices& services,
                                           const git::GitContext& ctx,
                                           const RestoreRequest& request) {
  if (request.flight_event_id) {
    const auto& recorder = services.flight_recorder;
    if (!recorder) return invalid_request_error("flight recorder is not available");
    VNT_TRY(std::optional<flight::FlightEvent> event,
            recorder->get_event(request.repository_id, *request.flight_event_id));
    if (!event)
      return invalid_request_error("unknown flight event \"" + *request.flight_event_id + "\"");
    if (event->checkpoint_id) {
      RestoreRequest from_checkpoint;
      from_checkpoint.repository_id = request.repository_id;
      from_checkpoint.checkpoint_id = event->checkpoint_id;
      from_checkpoint.domains = request.domains;
      return restore_repository(services, ctx, from_checkpoint);
    }
    return restore_refs_from_flight_event(services, ctx, request, *event);
  }
  const std::optional<std::string>& id =
      request.checkpoint_id ? request.checkpoint_id : request.capsule_id;
  if (!id) return invalid_request_error("checkpointId or capsuleId is required");
  return restore_from_capsule(services, ctx, request, *id);
}

}  // namespace vnt::orchestrator::restore
