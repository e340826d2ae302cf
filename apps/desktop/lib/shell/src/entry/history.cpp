/*
 * Binds the life of a history snapshot to the History object: start takes a repository and a
 * limit, while page and dispose also need the "snapshotId" that tells which snapshot is meant.
 */
#include "history.h"

#include <cstdint>
#include <string>

#include "binder.h"
#include "vantorel/app-core/history.h"
#include "vantorel/app-core/history_snapshots_json.h"

namespace vnt::shell::entry {

using core::AppCore;

constinit const EntryPoint repository_history_snapshot_start =
    command<&AppCore::history, &core::History::repository_history_snapshot_start, Text<"repoId">,
            Arg<std::uint32_t, "limit">>;
// Arguments are listed as repoId, snapshotId, offset, limit, but CallOrder<0, 3, 2, 1> calls the
// method with repoId, limit, offset, snapshotId.
constinit const EntryPoint repository_history_snapshot_page =
    command_in<CallOrder<0, 3, 2, 1>, &AppCore::history,
               &core::History::repository_history_snapshot_page, Text<"repoId">, Text<"snapshotId">,
               Arg<std::uint32_t, "offset">, Arg<std::uint32_t, "limit">>;
constinit const EntryPoint repository_history_snapshot_dispose =
    command<&AppCore::history, &core::History::repository_history_snapshot_dispose, Text<"repoId">,
            Text<"snapshotId">>;

}  // namespace vnt::shell::entry
