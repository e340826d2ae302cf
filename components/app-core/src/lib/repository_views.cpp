// The commands that look at one catalogued repository: plain views that resolve and hand
// their arguments to the engine, the status with its refresh and reconciliation first, and
// opening a repository.
#include <filesystem>
#include <string>

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/catalogue.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/catalogue.h"

namespace vnt::core {
namespace {

constexpr std::string_view kLogTarget = "app_core";

}  // namespace

// A bare repository is turned away before the refresh and reconciliation, since it has no working
// tree to report on.
Result<git::RepositoryStatus> AppCore::repository_status(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository first, resolve_repository(repository_id));
  if (first.repository.type == RepositoryType::Bare) return no_working_tree_error();

  // Both steps only keep the stored facts fresh; the status is read whatever they answer.
  if (auto refreshed = refresh_catalogue_remotes(repository_id); !refreshed)
    log::warn(
        kLogTarget,
        "catalogue remotes not refreshed before a status read: " + refreshed.error().fmt_display(),
        {{"repository", repository_id}});
  // A failure here is logged and not returned, so trouble in the flight recorder cannot hide the
  // status from the user.
  if (auto reconciled = flight_recorder.reconcile_external_changes(
          first.context, repository_id, flight::ReconcileTrigger::ExplicitCheck);
      !reconciled)
    log::warn(
        kLogTarget,
        "outside changes not reconciled before a status read: " + reconciled.error().fmt_display(),
        {{"repository", repository_id}});

  // The entry may have gone while the two steps ran.
  VNT_TRY(ResolvedRepository again, resolve_repository(repository_id));
  // Uses the context of the second resolution, as the first may describe an entry that has since
  // changed.
  return engine::repository_status(again.context);
}

// The order matters: the folder is probed first, so a repository that cannot be entered is neither
// stamped as opened nor given a watcher. A failed stamp ends the call, but a failed watcher does
// not.
Result<void> AppCore::repository_open(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  const std::string& folder = resolved.repository.path_alias;
  if (auto probed = git::probe_repository_layout(resolved.context); !probed) {
    // Only a permission error is told apart; every other probe failure is reported as a repository
    // missing on disk.
    if (probed.error().is_permission_denied())
      return folder_unreadable_error(folder, "Git could not enter it");
    return repository_missing_on_disk_error(folder);
  }

  // A row removed meanwhile is simply not stamped.
  VNT_TRY_VOID(discovery::catalogue::mark_opened(catalogue_store, repository_id));

  if (resolved.repository.monitoring_enabled) {
    // The repository is already stamped as opened at this point, so a watcher that will not start
    // costs only the live monitoring and is logged.
    if (auto started = start_repository_watcher(resolved.repository); !started) {
      log::warn(kLogTarget, "watcher failed to start: " + started.error().fmt_display(),
                {{"repo", std::string(repository_id)}});
    }
  }
  return Ok{};
}

// Offset and limit go to the engine unchecked and no list is pinned between calls. The history
// snapshot commands are the ones that keep consecutive pages on a single list.
Result<std::vector<git::CommitSummary>> AppCore::repository_log(std::string_view repository_id,
                                                                std::uint32_t offset,
                                                                std::uint32_t limit) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::commit_log(resolved.context, offset, limit);
}

// The refs are listed anew for each call; nothing is kept here that would need invalidating when
// they move.
Result<std::vector<git::GitRef>> AppCore::repository_refs(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::list_refs(resolved.context);
}

// The object id is not checked here, so a malformed or unknown one surfaces as whatever error the
// engine returns.
Result<git::CommitDetail> AppCore::repository_show(std::string_view repository_id,
                                                   std::string_view oid) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::show_commit(resolved.context, oid);
}

// The file id is handed on uninterpreted, and absent display options stay absent, which leaves the
// choice of defaults to the engine.
Result<git::FileDiff> AppCore::repository_diff(
    std::string_view repository_id, std::string_view file_id, bool staged,
    const std::optional<DiffDisplayOptions>& options) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::file_diff(resolved.context, file_id, staged, options);
}

// Base and head are both string views, so exchanging them would compile and ask for the comparison
// in the opposite direction.
Result<git::CompareSummary> AppCore::repository_compare(std::string_view repository_id,
                                                        std::string_view base_ref,
                                                        std::string_view head_ref) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::compare_refs(resolved.context, base_ref, head_ref);
}

// The engine takes base, head and path in that order, whereas here the path comes first. All three
// are string views, so the compiler would not catch a mix-up when this call is edited.
Result<git::FileDiff> AppCore::repository_compare_diff(
    std::string_view repository_id, std::string_view path,
    const std::optional<DiffDisplayOptions>& options, std::string_view base_ref,
    std::string_view head_ref) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::compare_file_diff(resolved.context, base_ref, head_ref, path, options);
}

// Path and object id also change places on the way to the engine, and they too share a type.
Result<git::FileDiff> AppCore::repository_commit_file_diff(
    std::string_view repository_id, std::string_view path, std::string_view oid,
    const std::optional<DiffDisplayOptions>& options) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::commit_file_diff(resolved.context, oid, path, options);
}

// The limit is passed through as given; the page limit check of the snapshot commands does not
// apply here, so zero has only the meaning the engine gives it.
Result<std::vector<git::CommitSummary>> AppCore::repository_file_history(
    std::string_view repository_id, std::uint32_t limit, std::string_view path) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::file_history(resolved.context, path, limit);
}

Result<std::vector<git::ReflogEntry>> AppCore::repository_reflog(std::string_view repository_id,
                                                                 std::uint32_t limit) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::reflog(resolved.context, limit);
}

// The path is forwarded as received, so a path without a conflict is for the engine to answer.
Result<git::ConflictFile> AppCore::repository_conflict_file(std::string_view repository_id,
                                                            std::string_view path) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::conflict_file(resolved.context, path);
}

// Takes the same file id and staged flag as the text diff, so a caller can ask for either view of
// one change with the same arguments.
Result<engine::MediaDiff> AppCore::diff_media(std::string_view repository_id,
                                              std::string_view file_id, bool staged) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::media_content(resolved.context, file_id, staged);
}

// Unlike the working tree status, this runs no refresh or reconciliation first, so it does not
// update the catalogue.
Result<git::LfsStatus> AppCore::lfs_status(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::lfs_status(resolved.context);
}

}  // namespace vnt::core
