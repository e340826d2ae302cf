// Leaving settled the index an operation wrote. Git trusts a file's cached data in the index
// only when the index was written in a later second than the file: an index written in the
// same second as the files a checkout, switch, reset or restore wrote makes every later
// status read those files whole again, and the program's reads take no optional lock, so none
// of them ever writes a settled index. The operation leaves one refresh for later, under its
// own lease: once the clock has passed the index's second, `update-index --refresh` writes an
// index that trusts them, unless the index changed in the meantime.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator::exec {

// The operation types whose steps write working files and the index together.
bool writes_files_and_index(OperationType type);

// Where the steps, begun at `steps_began`, wrote the index: the deferred step appended to
// `record` as pending, and what it needs. None where the index was not written by them (or
// cannot be found): nothing to settle then.
std::optional<IndexSettle> arrange_index_settle(const git::GitContext& ctx,
                                                OperationRecord& record, std::time_t steps_began,
                                                std::string now);

// What the deferred step uses, held by the step itself: it runs after its caller is gone.
struct SettleWorld {
  store::AppStore journal;
  std::optional<flight::FlightRecorder> recorder;
  std::function<std::string()> clock;  // the wall clock when empty
  std::filesystem::path checkpoints_root;
};
SettleWorld settle_world(const ExecutionServices& services);

// Runs the deferred step on a thread of its own under `lease`: waits for the clock to pass
// the index's second, then refreshes the index as the program's own work, and journals how
// the step ended with the operation (nothing without an operation id). An operation asking
// for the repository first takes the lease over; the step then runs once that one has ended.
void start_index_settle(DeferredWork& deferred, SettleWorld world, const git::GitContext& ctx,
                        std::string repository_id, std::string operation_id,
                        IndexSettle settle, RepositoryLease lease);
// The same with the operation's services.
void start_index_settle(const ExecutionServices& services, const git::GitContext& ctx,
                        std::string_view repository_id, std::string operation_id,
                        IndexSettle settle, RepositoryLease lease);

// The deferred step of a write outside any operation that may have left an index written in
// the second of its files: none when the index cannot be found.
std::optional<IndexSettle> settle_after_own_write(const git::GitContext& ctx);

}  // namespace vnt::orchestrator::exec
