/*
 * Looks up the repository a notice names, has the flight recorder reconcile it, and leaves it to
 * announce_reconciliation whether the sink hears of the result.
 */
#include "watch_dispatch.h"

#include "../repositories/safe_mode.h"

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {

bool announce_reconciliation(CoreEventSink& sink, std::string_view repository_id,
                             const Result<flight::ReconcileOutcome>& outcome,
                             std::string_view failure_message) {
  if (!outcome)
    log::warn("app_core", std::string(failure_message) + outcome.error().fmt_display(),
              {{"repo", std::string(repository_id)}});
  else if (!outcome->changed)
    return false;
  // Reached by a change and by a failure alike. Only a success without a change returns false,
  // which start_repository_watcher relies on to announce a move its baseline absorbed.
  sink.emit(RepositoryChanged{std::string(repository_id), RepositoryChangeReason::ExternalChange});
  return true;
}

void dispatch_watch_notice(const WatchDispatch& dispatch, const flight::WatchNotice& notice) {
  auto entry = discovery::catalogue::get_repository(dispatch.store, notice.repository_id);
  // `!entry` is a failed lookup and `!*entry` an id without a row; both must be ruled out before
  // `**entry` below.
  if (!entry || !*entry) return;
  if (!dispatch.git_path) return;

  const git::GitContext context =
      repository_read_context(*dispatch.git_path, **entry, dispatch.store);
  const auto trigger = notice.overflow ? flight::ReconcileTrigger::WatcherOverflow
                                       : flight::ReconcileTrigger::WatcherEvent;
  auto outcome =
      dispatch.flight_recorder.reconcile_external_changes(context, notice.repository_id, trigger);
  announce_reconciliation(*dispatch.event_sink, notice.repository_id, outcome,
                          "watcher reconciliation failed: ");
}

}  // namespace vnt::core
