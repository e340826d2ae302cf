#include "watch_dispatch.h"

#include "../repositories/safe_mode.h"

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {

void dispatch_watch_notice(const WatchDispatch& dispatch, const flight::WatchNotice& notice) {
  auto entry = discovery::catalogue::get_repository(dispatch.store, notice.repository_id);
  if (!entry || !*entry) return;
  if (!dispatch.git_path) return;

  const git::GitContext context =
      repository_read_context(*dispatch.git_path, **entry, dispatch.store);
  const auto trigger = notice.overflow ? flight::ReconcileTrigger::WatcherOverflow
                                       : flight::ReconcileTrigger::WatcherEvent;
  auto outcome =
      dispatch.flight_recorder.reconcile_external_changes(context, notice.repository_id, trigger);
  if (!outcome || !outcome->changed) return;
  dispatch.event_sink->emit(
      RepositoryChanged{notice.repository_id, RepositoryChangeReason::ExternalChange});
}

}  // namespace vnt::core
