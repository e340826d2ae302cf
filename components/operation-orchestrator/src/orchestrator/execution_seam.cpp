// The orchestrator's entries into execution: a confirmed preview, and the one-call paths
// that confirm on the user's behalf at this moment.
#include "exec/deferred_work.h"
#include "exec/index_settle.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator {

// Replaces the source of the time used for confirmations. An empty function brings back the system
// time, because now_text tests the clock before calling it.
void OperationOrchestrator::set_clock(std::function<std::string()> now_utc) {
  clock_ = std::move(now_utc);
}

std::string OperationOrchestrator::now_text() const { return services().now_text(); }

std::string ExecutionServices::now_text() const { return clock ? clock() : now_utc_text(); }

// The caller's request is passed on as it stands, including its confirmation. It is run as not
// direct, and execution takes the repository lease itself.
Result<OperationRecord> OperationOrchestrator::execute_operation(
    const git::GitContext& ctx, std::string_view repository_id,
    const ExecuteOperationRequest& request) {
  return exec::execute_operation(services(), ctx, repository_id, request, /*direct=*/false,
                                 /*acquire_lease=*/true);
}

Result<OperationRecord> OperationOrchestrator::run_execution(const git::GitContext& ctx,
                                                             std::string_view repository_id,
                                                             std::string_view operation_id,
                                                             bool direct, bool take_lease) {
  // The confirmation time is read here, at the call, and through the replaceable clock, so a clock
  // given to set_clock also governs the one-call paths.
  const ExecuteOperationRequest request{std::string(operation_id), now_text()};
  return exec::execute_operation(services(), ctx, repository_id, request, direct, take_lease);
}

// The returned function captures copies of the members and a settle world built now, not `this`.
// Services changed on the orchestrator later are therefore not picked up by a function handed out
// earlier.
std::function<void(const git::GitContext&, const std::string&)>
OperationOrchestrator::index_refresh_after_own_write() const {
  return [deferred = deferred_, busy = busy_, world = exec::settle_world(services())](
             const git::GitContext& ctx, const std::string& repository_id) {
    std::optional<exec::IndexSettle> settle = exec::settle_after_own_write(ctx);
    // The settle is tested first so that the repository is not marked busy when there is nothing
    // to do. If another holder has the id, the insert fails and the refresh is dropped instead of
    // waiting.
    if (!settle || !busy->insert(repository_id)) return;
    // The lease adopts the mark set by the insert above and does not insert again. It travels with
    // the deferred work, so the repository stays marked until that lease is released.
    exec::start_index_settle(*deferred, world, ctx, repository_id, std::string(),
                             std::move(*settle), RepositoryLease(repository_id, busy));
  };
}

}  // namespace vnt::orchestrator
