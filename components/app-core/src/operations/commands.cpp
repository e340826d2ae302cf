// The road of every change through the core: plan (or replay) an operation, rehearse it,
// execute it once confirmed, or plan and execute in one request; afterwards keep the
// catalogue in step with what the operation changed and tell the user interface.
#include "vantorel/app-core/operations.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "log_target.h"
#include "held_notices.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
bool is_terminal(OperationStatus status) { return status > OperationStatus::Validating; }

std::string described(const VntError& error) { return error.code + ": " + error.what_happened; }

std::optional<std::string> parameter(const OperationRecord& record, const std::string& key) {
  auto found = record.input_parameters.find(key);
  if (found == record.input_parameters.end()) return std::nullopt;
  return found->second;
}

// A folder as the clean-up compares it: canonical while it exists; once it is gone, its
// canonical parent and its last name; else as given. Trailing separators are dropped
// first, so "/a/wt/" and "/a/wt" name the same folder.
std::string comparable_folder(fs::path path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  path = text;
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (!ec) return canonical.string();
  if (path.has_parent_path() && path.has_filename() && path.parent_path() != path) {
    fs::path parent = fs::canonical(path.parent_path(), ec);
    if (!ec) return (parent / path.filename()).string();
  }
  return text;
}

// What execution must clear from the catalogue once it succeeded, worked out before it
// runs: a removed worktree can no longer be resolved afterwards.
struct CleanUpTargets {
  std::optional<std::string> worktree;
  bool submodule_deinit = false;
  std::optional<std::string> submodule_path;
};

CleanUpTargets clean_up_targets(const OperationRecord& record, const fs::path& workdir) {
  CleanUpTargets targets;
  if (record.type == OperationType::WorktreeRemove) {
    if (auto path = parameter(record, "path")) {
      fs::path joined = fs::path(*path).is_absolute() ? fs::path(*path) : workdir / *path;
      targets.worktree = comparable_folder(joined);
    }
  }
  if (record.type == OperationType::SubmoduleUpdate && parameter(record, "action") == "deinit") {
    targets.submodule_deinit = true;
    targets.submodule_path = parameter(record, "path");
  }
  return targets;
}

// What follows every finished execution, whatever its status: the remote list re-read, the
// remote's access state recorded, and the user interface told. None of it fails the command.
void after_operation(const AppCore& core, const std::string& repository_id,
                     const OperationRecord& record) {
  if (auto refreshed = core.repositories().refresh_catalogue_remotes(repository_id); !refreshed)
    log::warn(kLogTarget,
              "catalogue remotes not refreshed after an operation: " + described(refreshed.error()),
              {{"repository", repository_id}});
  auto recorded = core.repositories().record_remote_access(repository_id, record);
  if (!recorded) {
    log::warn(kLogTarget,
              "remote operation access state could not be recorded: " + described(recorded.error()));
  }
  core.emit_repository_changed(repository_id, record.id);
}

// Whether a journaled operation has been claimed for execution: past its planning states.
bool claimed(OperationStatus status) {
  return status != OperationStatus::Requested && status != OperationStatus::Preflighted &&
         status != OperationStatus::AwaitingConfirmation;
}

// An execution that answered an error once claimed ran as far as it ran, and what it found
// already done by others went into the recorder's baseline with it: the page hears of it from
// here, since the orchestrator's own notice is held for this entry point. `before` is the
// status the operation had when the request came, when it was journaled then. A journal
// that cannot be read counts as a run: the page reads again rather than miss one.
void announce_failed_execution(const AppCore& core, const std::string& repository_id,
                               const std::optional<std::string>& operation_id,
                               std::optional<OperationStatus> before) {
  if (!operation_id) return;
  auto now = journal::get_operation(core.store(), *operation_id);
  if (now && (!*now || !claimed((*now)->status) || (*now)->status == before)) return;
  core.emit_repository_changed(repository_id, operation_id);
}

}  // namespace

Result<OperationPreview> Operations::operation_plan(const PlanOperationRequest& request) const {
  VNT_TRY(auto reserved, orchestrator_->find_reserved_plan(request.repository_id, request));
  // A replay answers what was stored: nothing is resolved, planned or written.
  if (reserved) return std::move(*reserved);
  VNT_TRY(ResolvedRepository resolved, resolve_repository(request.repository_id));
  return orchestrator_->plan_operation(resolved.context, request.repository_id, request);
}

Result<OperationPreview> Operations::operation_simulate(std::string_view operation_id) const {
  VNT_TRY(auto record, journal::get_operation(store_, operation_id));
  if (!record) return operation_not_found_error(operation_id);
  if (!record->repository_id) return invalid_request_error("operation has no repository");
  VNT_TRY(ResolvedRepository resolved, resolve_repository(*record->repository_id));
  VNT_TRY(OperationPreview preview,
          orchestrator_->build_preview(resolved.context, record->type, record->intent,
                                      record->input_parameters));
  preview.operation_id = record->id;
  VNT_TRY(fs::path scratch,
          orchestrator_->checkpoint_store().create_temp_dir(*record->repository_id));
  safeops_simulator::RehearsalRequest rehearsal;
  rehearsal.preview = std::move(preview);
  rehearsal.scratch_dir = scratch;
  rehearsal.repository = resolved.context;
  rehearsal.parameters = record->input_parameters;
  rehearsal.operation_type = record->type;
  auto report = safeops_simulator::rehearse_operation(rehearsal);
  // Only the folder itself: whatever a rehearsal kept inside it stays for inspection.
  std::error_code ignored;
  fs::remove(scratch, ignored);
  return report;
}

Result<OperationRecord> Operations::operation_execute(
    const ExecuteOperationRequest& request) const {
  VNT_TRY(auto stored, journal::get_operation(store_, request.operation_id));
  if (!stored || !stored->repository_id) return operation_not_found_error(request.operation_id);
  const std::string repository_id = *stored->repository_id;
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const CleanUpTargets targets = clean_up_targets(*stored, resolved.context.working_dir);

  const HeldRepositoryNotices held(repository_id);
  auto executed = orchestrator_->execute_operation(resolved.context, repository_id, request);
  if (!executed) {
    announce_failed_execution(core_, repository_id, request.operation_id, stored->status);
    return std::move(executed).error();
  }
  OperationRecord record = std::move(*executed);

  if (record.status == OperationStatus::Succeeded && targets.worktree) {
    auto cleared = [&]() -> Result<void> {
      VNT_TRY(auto entries, discovery::catalogue::list_repositories(store_));
      for (const Repository& entry : entries) {
        if (comparable_folder(entry.path_alias) != *targets.worktree) continue;
        if (watchers_) watchers_->unwatch(entry.id);
        VNT_TRY_VOID(discovery::catalogue::delete_repository(store_, entry.id));
      }
      return {};
    }();
    if (!cleared) {
      log::warn(kLogTarget,
                "removed worktree could not be cleared from catalogue: " + described(cleared.error()));
    }
  }
  if (record.status == OperationStatus::Succeeded && targets.submodule_deinit) {
    std::optional<std::string_view> path;
    if (targets.submodule_path) path = *targets.submodule_path;
    auto removed = discovery::catalogue::remove_with_submodules(store_, repository_id, path);
    if (!removed) {
      log::warn(kLogTarget,
                "deinitialized submodule could not be cleared from catalogue: " +
                    described(removed.error()));
    }
  }
  after_operation(core_, repository_id, record);
  return record;
}

Result<OperationRecord> Operations::operation_execute_direct(
    const PlanOperationRequest& request) const {
  VNT_TRY(auto reserved, orchestrator_->find_reserved_plan(request.repository_id, request));
  std::optional<OperationStatus> before;
  if (reserved) {
    if (!reserved->operation_id)
      return store_error("a durable direct-operation preview has no operation id");
    VNT_TRY(auto stored, journal::get_operation(store_, *reserved->operation_id));
    if (stored) before = stored->status;
    if (stored && is_terminal(stored->status)) {
      // A replay: nothing runs again, but the user interface hears of it as before.
      if (auto refreshed = core_.repositories().refresh_catalogue_remotes(request.repository_id);
          !refreshed)
        log::warn(kLogTarget,
                  "catalogue remotes not refreshed after a replay: " + described(refreshed.error()),
                  {{"repository", request.repository_id}});
      if (auto recorded = core_.repositories().record_remote_access(request.repository_id, *stored);
          !recorded)
        log::warn(kLogTarget,
                  "remote operation access state not recorded after a replay: " +
                      described(recorded.error()),
                  {{"repository", request.repository_id}});
      emit_repository_changed(request.repository_id, stored->id);
      return std::move(*stored);
    }
  }
  auto resolved = resolve_repository(request.repository_id);
  if (!resolved) {
    if (reserved) return std::move(resolved).error();
    return std::move(resolved).error().with_planning_details();
  }
  const HeldRepositoryNotices held(request.repository_id);
  auto executed =
      orchestrator_->execute_direct_operation(resolved->context, request.repository_id, request);
  if (!executed) {
    auto planned = orchestrator_->find_reserved_plan(request.repository_id, request);
    announce_failed_execution(core_, request.repository_id,
                              planned && *planned ? (*planned)->operation_id : std::nullopt,
                              before);
    return std::move(executed).error();
  }
  OperationRecord record = std::move(*executed);
  after_operation(core_, request.repository_id, record);
  return record;
}

}  // namespace vnt::core
