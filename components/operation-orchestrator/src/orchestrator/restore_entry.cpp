#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/operation-orchestrator/restore.h"

namespace vnt::orchestrator {

Result<OperationRecord> OperationOrchestrator::restore(const git::GitContext& ctx,
                                                       const restore::RestoreRequest& request) {
  return restore::restore_repository(*this, ctx, request);
}

}  // namespace vnt::orchestrator
