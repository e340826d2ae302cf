/*
 * Starts a repository restore by passing the Git context and the request to restore_repository,
 * along with the orchestrator's services gathered for that call.
 */
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/operation-orchestrator/restore.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator {

Result<OperationRecord> OperationOrchestrator::restore(const git::GitContext& ctx,
                                                       const restore::RestoreRequest& request) {
  return restore::restore_repository(services(), ctx, request);
}

}  // namespace vnt::orchestrator
