// The restore operation's journal record from its first write to its last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::orchestrator {
struct ExecutionServices;
}

namespace vnt::orchestrator::restore::detail {

// A new "capsule-restore" operation ("op-{uuid}", executing, at caution, its precondition
// and rollback plan set); the caller adds its intent and parameters.
OperationRecord new_restore_operation(std::string_view repository_id);

// Journals a restore that stopped with `error` after its row was written ("failed" when it
// changed nothing, "requires-intervention" once a domain step ran) and returns `error`; a
// failure of that write is dropped, since `error` is what the user must hear.
VntError end_after_failure(const ExecutionServices& services, OperationRecord operation,
                           VntError error, bool changed);

// The final write, then the restore's flight event (its failure ignored) and the notice
// that the repository changed.
Result<OperationRecord> finish_restore(const ExecutionServices& services,
                                       OperationRecord operation);

// The texts joined by "; ".
std::string joined_texts(const std::vector<std::string>& texts);

}  // namespace vnt::orchestrator::restore::detail
